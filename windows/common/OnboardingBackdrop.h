#pragma once

#include "design/Kit.h"
#include "windows/common/OnboardingTheme.h"

class QPainter;

namespace velmo::windows {

// The soft glow at the top of an onboarding-style window: a radial gradient from the colour to
// clear, centred on the top edge's midpoint, framed to the full width and `height`, blurred.
struct TopWash {
    design::Color color;
    double opacityDark = 0;
    double opacityLight = 0;
    double radius = 0;
    double height = 0;
    double blurRadius = 18;
};

// The window's surface for the look, with the wash over its top.
void paintOnboardingBackdrop(QPainter& p, design::Kit& kit, const QRectF& rect,
                             const OnboardingTheme& theme, bool dark, const TopWash& wash,
                             double devicePixelRatio);

} // namespace velmo::windows
