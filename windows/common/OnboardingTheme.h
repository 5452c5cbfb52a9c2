#pragma once

#include "design/values/Color.h"

namespace velmo::windows {

// The colours and width every onboarding-style window shares: the onboarding screens and the
// crash-report window. Only the default value is used; a view picks the `…Dark` field in the
// dark look and the plain one in the light look, or lets `look(dark)` pick them all at once.
struct OnboardingTheme {
    // Width of the window's content, in logical pixels.
    double windowWidth = 460;
    // Window background.
    design::Color surface = design::Color::srgb(0.988, 0.976, 0.949);
    design::Color surfaceDark = design::Color::srgb(0.09, 0.09, 0.082);
    // A card's fill, top to bottom.
    design::Color cardTop = design::Color::srgb(1.0, 0.992, 0.969);
    design::Color cardBottom = design::Color::srgb(0.969, 0.953, 0.917);
    design::Color cardTopDark = design::Color::white(0.045);
    design::Color cardBottomDark = design::Color::white(0.022);
    // A card's border.
    design::Color cardBorder = design::Color::black(0.07);
    design::Color cardBorderDark = design::Color::white(0.1);
    // Divider lines.
    design::Color divider = design::Color::black(0.05);
    design::Color dividerDark = design::Color::white(0.06);

    // The fields of one look.
    struct Look {
        design::Color surface;
        design::Color cardTop;
        design::Color cardBottom;
        design::Color cardBorder;
        design::Color divider;

        bool operator==(const Look&) const = default;
    };
    constexpr Look look(bool dark) const {
        if (dark) {
            return {surfaceDark, cardTopDark, cardBottomDark, cardBorderDark, dividerDark};
        }
        return {surface, cardTop, cardBottom, cardBorder, divider};
    }

    bool operator==(const OnboardingTheme&) const = default;
};

} // namespace velmo::windows
