/*
 * Blends colours and converts them to and from QColor, clamping components only on the way out.
 */
#include "design/values/Color.h"

#include "design/values/UnitInterval.h"

#include <algorithm>
#include <cmath>

namespace velmo::design {

Color Color::mixed(const Color& other, double t) const {
    // A NaN fraction would poison every component; it blends nothing.
    const double f = clampUnit(t);
    // Mixing black with white at 0.5 gives grey 0.5, always opaque.
    return {r + f * (other.r - r), g + f * (other.g - g), b + f * (other.b - b), 1.0};
}

Color Color::lerp(const Color& other, double t) const {
    // t is not clamped, so values outside 0...1 extrapolate.
    return {r + t * (other.r - r), g + t * (other.g - g), b + t * (other.b - b),
            a + t * (other.a - a)};
}

QColor Color::toQColor() const {
    // QColor takes float components in 0...1.
    auto c01 = [](double v) { return std::clamp(v, 0.0, 1.0); };
    return QColor::fromRgbF(static_cast<float>(c01(r)), static_cast<float>(c01(g)),
                            static_cast<float>(c01(b)), static_cast<float>(c01(a)));
}

Color Color::fromQColor(const QColor& c) {
    const QColor s = c.toRgb();
    return {s.redF(), s.greenF(), s.blueF(), s.alphaF()};
}

} // namespace velmo::design
