#pragma once

#include "runtime/Subscription.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace velmo::platform {

// Whether the desktop wants the dark or the light look. Every view reads its look from here.
class AppearanceSource {
public:
    virtual ~AppearanceSource() = default;

    virtual bool isDark() const = 0;
    // Delivers the current look on a later pass of the main loop, then every change.
    virtual runtime::Subscription subscribe(std::function<void(bool isDark)> fn) = 0;

    // The freedesktop "color-scheme" setting: 1 prefers dark, 2 prefers light; 0 (no preference)
    // and anything else say nothing, so the caller falls back to the widget palette.
    static std::optional<bool> darkFromColorScheme(std::uint32_t scheme);
};

} // namespace velmo::platform
