#pragma once

#include "design/values/VelmoTheme.h"

namespace velmo::popover {

// The ink of the popover's own words: the headline, the quit question and a hovered name.
inline design::Color primaryInk(bool dark) {
    return dark ? design::Color::srgb(0.949, 0.949, 0.969) : design::VelmoTheme::ink;
}

} // namespace velmo::popover
