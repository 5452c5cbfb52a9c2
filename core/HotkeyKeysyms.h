#pragma once

#include "core/HotkeyCombo.h"
#include "platform/HotkeyBackend.h"

#include <optional>

namespace velmo::core {

// The X keysym of a combo's key code (lower-case letters, as a US keyboard's first level carries
// them), or none for a code no combo produces.
std::optional<std::uint32_t> keysymForKeyCode(std::uint32_t keyCode);

// The window system's key for a combo: cmd is Super, opt is Alt.
std::optional<platform::HotkeyKey> hotkeyKeyFor(const HotkeyCombo& combo);

} // namespace velmo::core
