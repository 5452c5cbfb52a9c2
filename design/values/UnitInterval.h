#pragma once

#include <algorithm>
#include <cmath>

namespace velmo::design {

// A fraction held to 0...1. NaN, which would poison every blend it entered, counts as 0.
inline double clampUnit(double v) {
    return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0);
}

} // namespace velmo::design
