/*
 * Maps a stored combo onto the key the platform hot-key backend registers. The key code is looked
 * up in a fixed table of code–keysym pairs, and the modifier mask is translated bit by bit.
 * hotkeyKeyFor depends on keysymForKeyCode: a code missing from the table makes the whole combo
 * unregistrable, whatever its modifiers.
 */
#include "core/HotkeyKeysyms.h"

#include <array>
#include <utility>

namespace velmo::core {

namespace {

// Key code to keysym; the values are X11's keysymdef numbers.
constexpr std::array<std::pair<std::uint32_t, std::uint32_t>, 49> kKeysyms{{
    {0, 'a'},      {11, 'b'}, {8, 'c'},  {2, 'd'},  {14, 'e'},    {3, 'f'},  {5, 'g'},  {4, 'h'},
    {34, 'i'},     {38, 'j'}, {40, 'k'}, {37, 'l'}, {46, 'm'},    {45, 'n'}, {31, 'o'}, {35, 'p'},
    {12, 'q'},     {15, 'r'}, {1, 's'},  {17, 't'}, {32, 'u'},    {9, 'v'},  {13, 'w'}, {7, 'x'},
    {16, 'y'},     {6, 'z'},  {29, '0'}, {18, '1'}, {19, '2'},    {20, '3'}, {21, '4'}, {23, '5'},
    {22, '6'},     {26, '7'}, {28, '8'}, {25, '9'}, {49, 0x0020}, // space
    {36, 0xff0d},                                                 // Return
    {48, 0xff09},                                                 // Tab
    {51, 0xff08},                                                 // BackSpace
    {117, 0xffff},                                                // Delete
    {115, 0xff50},                                                // Home
    {119, 0xff57},                                                // End
    {116, 0xff55},                                                // Prior (page up)
    {121, 0xff56},                                                // Next (page down)
    {123, 0xff51},                                                // Left
    {124, 0xff53},                                                // Right
    {125, 0xff54},                                                // Down
    {126, 0xff52},                                                // Up
}};

} // namespace

// A linear scan over the 49 pairs. Each key code appears once in the table, so the first match is
// the only match and the order of entries does not affect the result.
std::optional<std::uint32_t> keysymForKeyCode(std::uint32_t keyCode) {
    for (const auto& [code, keysym] : kKeysyms) {
        if (code == keyCode) {
            return keysym;
        }
    }
    // Any code absent from the table yields none rather than a guessed keysym.
    return std::nullopt;
}

std::optional<platform::HotkeyKey> hotkeyKeyFor(const HotkeyCombo& combo) {
    const auto keysym = keysymForKeyCode(combo.keyCode);
    // Without a keysym the modifiers are never examined; the caller gets none for the whole combo.
    if (!keysym) {
        return std::nullopt;
    }
    namespace mod = platform::hotkeymod;
    // Each of the four known bits is tested on its own and mapped to the backend's flag; any other
    // bits in combo.modifiers are dropped. For example, command|shift (256 + 512 = 768) becomes
    // super|shift. A mask of 0 still yields a key with no modifiers, because this function
    // requires none.
    std::uint32_t modifiers = 0;
    if (combo.modifiers & hotkeymask::control) {
        modifiers |= mod::control;
    }
    if (combo.modifiers & hotkeymask::option) {
        modifiers |= mod::alt;
    }
    if (combo.modifiers & hotkeymask::shift) {
        modifiers |= mod::shift;
    }
    if (combo.modifiers & hotkeymask::command) {
        modifiers |= mod::super;
    }
    return platform::HotkeyKey{*keysym, modifiers};
}

} // namespace velmo::core
