#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace velmo::platform {

// Modifiers as the user means them; the backend finds which of the window system's modifier
// bits carry them.
namespace hotkeymod {
inline constexpr std::uint32_t control = 1;
inline constexpr std::uint32_t alt = 2;
inline constexpr std::uint32_t shift = 4;
inline constexpr std::uint32_t super = 8;
} // namespace hotkeymod

// One system-wide key: an X keysym and a set of hotkeymod bits.
struct HotkeyKey {
    std::uint32_t keysym = 0;
    std::uint32_t modifiers = 0;
    bool operator==(const HotkeyKey&) const = default;
};

// Why a grab failed: the window system's error code (BadAccess when another client holds the
// combination) and a description for the log.
struct HotkeyGrabError {
    int code = 0;
    std::string description;
    bool operator==(const HotkeyGrabError&) const = default;
};

// At most one global hot key at a time. Presses arrive on the main loop, one per physical press
// (key repeats are not presses).
class HotkeyBackend {
public:
    virtual ~HotkeyBackend() = default;

    // Replaces any earlier grab. On failure nothing stays grabbed.
    virtual std::optional<HotkeyGrabError> grab(HotkeyKey key, std::function<void()> onPress) = 0;
    virtual void ungrab() = 0;
    // Where a grab that is only settled later (the desktop asks the user) reports its refusal.
    // NOLINTNEXTLINE(performance-unnecessary-value-param): overrides keep the handler they get
    virtual void setFailureHandler(std::function<void(const HotkeyGrabError&)> handler) {
        (void)handler;
    }
};

} // namespace velmo::platform
