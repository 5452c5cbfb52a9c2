/*
 * Derives theme colours from fixed stops: the ring's ramp, an hour-of-day tint and the light or
 * dark surface gradient.
 */
#include "design/values/VelmoTheme.h"

namespace velmo::design {

Color VelmoTheme::pressureColor(double value) {
    if (value <= 0) {
        return aqua;
    }
    if (value >= 1) {
        return redDeep;
    }
    for (std::size_t i = 0; i + 1 < pressureStops.size(); ++i) {
        const auto& lo = pressureStops[i];
        const auto& hi = pressureStops[i + 1];
        // Value 0.5 lies between green at 0.40 and yellow at 0.56, so it mixes them by 0.1 / 0.16
        // = 0.625.
        if (lo.location <= value && value <= hi.location) {
            return lo.color.mixed(hi.color, (value - lo.location) / (hi.location - lo.location));
        }
    }
    return redDeep; // not a number
}

Color VelmoTheme::tinted(const Color& color, int hour) {
    if (hour >= 6 && hour <= 9) {
        return color.mixed(aqua, 0.06);
    }
    if (hour >= 10 && hour <= 15) {
        return color;
    }
    if (hour >= 16 && hour <= 20) {
        return color.mixed(orange, 0.06);
    }
    // Hours 21 to 5, and any hour outside 0-23, get the teal-deep tint.
    return color.mixed(tealDeep, 0.05);
}

std::array<GradientStop, 3> VelmoTheme::surfaceGradient() const {
    if (isDark) {
        return {{{Color::grey(0.18), 0.0}, {Color::grey(0.13), 0.55}, {Color::grey(0.09), 1.0}}};
    }
    return {{{Color::white(), 0.0},
             {Color::srgb(0.984, 0.984, 0.984), 0.55},
             {Color::srgb(0.926, 0.922, 0.918), 1.0}}};
}

} // namespace velmo::design
