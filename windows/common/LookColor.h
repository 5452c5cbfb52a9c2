#pragma once

#include "design/values/Color.h"

namespace velmo::windows {

// A colour that differs between the dark and the light look.
struct LookColor {
    design::Color dark;
    design::Color light;

    constexpr design::Color pick(bool isDark) const { return isDark ? dark : light; }
    bool operator==(const LookColor&) const = default;
};

} // namespace velmo::windows
