/*
 * Turns a stored hotkey string such as "opt+shift+C" into a key code and a modifier bitmask, and
 * maps modifier names to the labels desktop shortcut settings show. Tokens are split on '+',
 * trimmed and uppercased, then matched by linear scan against the modifier table and then the key
 * table. Tokens that match neither are skipped. A combo is accepted only with a key and at least
 * one of command, option or control.
 */
#include "core/HotkeyCombo.h"

#include "runtime/Text.h"

#include <array>
#include <string>
#include <utility>

namespace velmo::core {

namespace {

// Names are uppercase because lookups receive uppercased tokens. Some names share one code, as
// RETURN, ENTER and the return glyph do.
constexpr std::array<std::pair<std::string_view, std::uint32_t>, 52> kKeys{{
    {"A", 0},   {"B", 11},     {"C", 8},       {"D", 2},      {"E", 14},  {"F", 3},    {"G", 5},
    {"H", 4},   {"I", 34},     {"J", 38},      {"K", 40},     {"L", 37},  {"M", 46},   {"N", 45},
    {"O", 31},  {"P", 35},     {"Q", 12},      {"R", 15},     {"S", 1},   {"T", 17},   {"U", 32},
    {"V", 9},   {"W", 13},     {"X", 7},       {"Y", 16},     {"Z", 6},   {"0", 29},   {"1", 18},
    {"2", 19},  {"3", 20},     {"4", 21},      {"5", 23},     {"6", 22},  {"7", 26},   {"8", 28},
    {"9", 25},  {"SPACE", 49}, {"RETURN", 36}, {"ENTER", 36}, {"↩", 36},  {"TAB", 48}, {"⇥", 48},
    {"⌫", 51},  {"⌦", 117},    {"↖", 115},     {"↘", 119},    {"⇞", 116}, {"⇟", 121},  {"←", 123},
    {"→", 124}, {"↓", 125},    {"↑", 126},
}};

// Several spellings map to the same bit, so "alt" and "opt" parse alike.
constexpr std::array<std::pair<std::string_view, std::uint32_t>, 9> kModifiers{{
    {"CMD", hotkeymask::command},
    {"COMMAND", hotkeymask::command},
    {"META", hotkeymask::command},
    {"OPT", hotkeymask::option},
    {"ALT", hotkeymask::option},
    {"OPTION", hotkeymask::option},
    {"SHIFT", hotkeymask::shift},
    {"CTRL", hotkeymask::control},
    {"CONTROL", hotkeymask::control},
}};

// Desktops' shortcut settings write Ctrl, Alt, Shift and Super; the stored names stay those of
// the settings store.
constexpr std::array<std::pair<std::uint32_t, std::string_view>, 4> kModifierLabels{{
    {hotkeymask::control, "Ctrl"},
    {hotkeymask::option, "Alt"},
    {hotkeymask::shift, "Shift"},
    {hotkeymask::command, "Super"},
}};

// Only ASCII letters change case; the key-cap glyphs pass through untouched.
std::string upper(std::string_view s) {
    // Bytes of multibyte glyphs fall outside a to z and pass through unchanged, so "↩" still
    // matches its table entry.
    std::string out(s);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return out;
}

std::optional<std::uint32_t> modifierMask(std::string_view upperToken) {
    for (const auto& [name, mask] : kModifiers) {
        if (name == upperToken) {
            return mask;
        }
    }
    return std::nullopt;
}

} // namespace

// The caller must uppercase first: "a" finds nothing, while "A" matches.
std::optional<std::uint32_t> hotkeyKeyCode(std::string_view upperToken) {
    for (const auto& [name, code] : kKeys) {
        if (name == upperToken) {
            return code;
        }
    }
    return std::nullopt;
}

std::optional<std::string_view> modifierLabel(std::string_view token) {
    const auto mask = modifierMask(upper(token));
    for (const auto& [bit, label] : kModifierLabels) {
        // An unknown token's empty optional never equals any bit, so it falls through to nullopt.
        // For example, "alt" gives option, which gives "Alt".
        if (mask == bit) {
            return label;
        }
    }
    return std::nullopt;
}

std::optional<HotkeyCombo> parseCombo(std::string_view combo) {
    std::uint32_t modifiers = 0;
    std::optional<std::uint32_t> key;
    while (true) {
        const auto plus = combo.find('+');
        const auto piece = combo.substr(0, plus);
        // Empty pieces, from "++" or a trailing '+', are ignored.
        if (!piece.empty()) {
            const std::string token = upper(runtime::trim(piece));
            if (auto mask = modifierMask(token)) {
                modifiers |= *mask;
            } else if (auto code = hotkeyKeyCode(token)) {
                // A later key token replaces an earlier one: "cmd+A+B" keeps B.
                key = code;
            }
        }
        if (plus == std::string_view::npos) {
            break;
        }
        combo.remove_prefix(plus + 1);
    }
    // Shift alone would make a plain capital letter global and swallow it in every application.
    constexpr std::uint32_t kChordModifiers =
        hotkeymask::command | hotkeymask::option | hotkeymask::control;
    // "shift+C" is rejected because shift is its only modifier; "opt+shift+C" passes with option
    // and shift set.
    if ((modifiers & kChordModifiers) == 0 || !key) {
        return std::nullopt;
    }
    return HotkeyCombo{*key, modifiers};
}

} // namespace velmo::core
