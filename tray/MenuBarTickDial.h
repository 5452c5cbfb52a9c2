#pragma once

#include "design/values/Color.h"

#include <QImage>

class QPainter;

namespace velmo::tray {

// The status item's image: twelve ticks round a centre that fill clockwise from the top with the
// shown value, coloured by its pressure band (monitor::ringStateFor), softened toward teal while
// the calm is up and dimmed while onboarding is unfinished. A tray item is not told its panel's
// colour, so in either look every tick reads on a light panel and on a dark one alike.
struct MenuBarTickDial {
    // The dial is 18 × 18 points inside a 1-point margin.
    static constexpr int kImageSize = 20;
    static constexpr double kPadding = 1.0;

    double progress = 0;
    bool isDark = false;
    double calmOverlay = 0;
    bool dimmed = false;
    int tickCount = 12;
    double innerRadiusRatio = 0.6;
    double outerRadiusRatio = 0.94;
    double filledStrokeRatio = 0.2;
    double emptyStrokeRatio = 0.14;
    double minFilledAlpha = 0.7;
    double maxFilledAlpha = 1.0;

    // The colour of the filled ticks: the band's, blended toward the calm teal by calmOverlay
    // once it reaches a thousandth.
    design::Color fillColor(double clampedProgress) const;
    design::Color emptyColor() const;
    // How many ticks are filled: the whole part of progress × tickCount; none while dimmed.
    int filledCount() const;

    // Draws the dial centred in `frame`, each kind of tick laid on the pixel grid of the painter's
    // device (a painter that scales, never one that rotates).
    void draw(QPainter& painter, const QRectF& frame) const;
    // The 20 × 20-point image at `scale` device pixels per point, transparent around the dial.
    QImage render(double scale) const;
};

} // namespace velmo::tray
