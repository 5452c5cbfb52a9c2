#pragma once

#include <QColor>

namespace velmo::design {

// An sRGB colour with opacity, kept in doubles until it is painted.
struct Color {
    double r = 0;
    double g = 0;
    double b = 0;
    double a = 1;

    static constexpr Color srgb(double r, double g, double b, double a = 1) { return {r, g, b, a}; }
    static constexpr Color grey(double w, double a = 1) { return {w, w, w, a}; }
    static constexpr Color white(double a = 1) { return {1, 1, 1, a}; }
    static constexpr Color black(double a = 1) { return {0, 0, 0, a}; }
    static constexpr Color clear() { return {0, 0, 0, 0}; }

    // This colour at opacity a.
    constexpr Color at(double opacity) const { return {r, g, b, opacity}; }
    // Multiplies the opacity (a view drawn at partial opacity).
    constexpr Color faded(double factor) const { return {r, g, b, a * factor}; }

    // Linear blend toward `other` by t clamped to 0...1; the result is opaque.
    Color mixed(const Color& other, double t) const;
    // Component-wise interpolation, opacity included (for animated transitions).
    Color lerp(const Color& other, double t) const;

    QColor toQColor() const;
    static Color fromQColor(const QColor& c);

    bool operator==(const Color&) const = default;
};

} // namespace velmo::design
