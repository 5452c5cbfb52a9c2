#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace velmo::core {

// The global hot key as a key code and a modifier mask. The numbers are the ones the settings
// store has always implied (the key codes of a US layout, one bit per modifier), so a stored
// combo keeps its meaning; the hot-key backend translates them to the window system's own.
struct HotkeyCombo {
    std::uint32_t keyCode = 0;
    std::uint32_t modifiers = 0;

    bool operator==(const HotkeyCombo&) const = default;
};

namespace hotkeymask {
inline constexpr std::uint32_t command = 256;
inline constexpr std::uint32_t shift = 512;
inline constexpr std::uint32_t option = 2048;
inline constexpr std::uint32_t control = 4096;
} // namespace hotkeymask

// The key code of an upper-case key token ("K", "7", "SPACE", "↩", ...), or none.
std::optional<std::uint32_t> hotkeyKeyCode(std::string_view upperToken);

// The name Linux desktops give the modifier a combo token names, in any case ("opt", "Option",
// "alt" are Alt; "cmd", "meta" are Super), for key caps and shortcut texts; none for a key.
std::optional<std::string_view> modifierLabel(std::string_view token);

// Reads a "+"-joined combo such as "opt+shift+C": tokens in any order and case, trimmed of
// spaces and tabs, unknown tokens ignored, the last key winning. Rejected (none) unless it names
// a key and at least one of ctrl, opt or cmd (shift alone is not enough).
std::optional<HotkeyCombo> parseCombo(std::string_view combo);

} // namespace velmo::core
