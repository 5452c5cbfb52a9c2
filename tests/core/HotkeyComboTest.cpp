#include "core/HotkeyCombo.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace velmo::core {
namespace {

using namespace hotkeymask;

struct ComboCase {
    std::string combo;
    std::optional<HotkeyCombo> expected;
};

class ParseComboTest : public ::testing::TestWithParam<ComboCase> {};

TEST_P(ParseComboTest, ReadsTheCombo) {
    EXPECT_EQ(parseCombo(GetParam().combo), GetParam().expected) << GetParam().combo;
}

constexpr std::uint32_t optShift = option | shift;

INSTANTIATE_TEST_SUITE_P(
    Grammar, ParseComboTest,
    ::testing::Values(
        // The combos opt+shift+C, Shift + Option + c and alt+SHIFT+c all give key code 8 with
        // the modifier mask 2560.
        ComboCase{"opt+shift+C", HotkeyCombo{8, optShift}},
        ComboCase{"Shift + Option + c", HotkeyCombo{8, optShift}},
        ComboCase{"alt+SHIFT+c", HotkeyCombo{8, 2560}},
        // A lone C and a lone cmd+shift are rejected (no modifier; no key).
        ComboCase{"C", std::nullopt}, ComboCase{"cmd+shift", std::nullopt},
        // In cmd+F5 the token F5 is no known key, so the combo has no key and is rejected;
        // cmd+Q+F5 gives Q (12).
        ComboCase{"cmd+F5", std::nullopt}, ComboCase{"cmd+Q+F5", HotkeyCombo{12, command}},
        // cmd+A+B gives B (11), the last key.
        ComboCase{"cmd+A+B", HotkeyCombo{11, command}},
        // ctrl+opt+shift+cmd followed by the up-arrow glyph gives key code 126 with the mask
        // 6912.
        ComboCase{"ctrl+opt+shift+cmd+↑", HotkeyCombo{126, 6912}},
        // cmd+Space gives 49; cmd+ENTER and cmd followed by the return glyph give 36 (return,
        // not the keypad enter).
        ComboCase{"cmd+Space", HotkeyCombo{49, command}},
        ComboCase{"cmd+ENTER", HotkeyCombo{36, command}},
        ComboCase{"cmd+↩", HotkeyCombo{36, command}},
        // A doubled "+" counts as one; tabs trim like spaces; synonyms of every modifier.
        ComboCase{"cmd++K", HotkeyCombo{40, command}},
        ComboCase{"\tcontrol+\tk\t", HotkeyCombo{40, control}},
        ComboCase{"command+meta+K", HotkeyCombo{40, command}},
        ComboCase{"ctrl+return", HotkeyCombo{36, control}},
        ComboCase{"ctrl+tab", HotkeyCombo{48, control}},
        ComboCase{"ctrl+⇥", HotkeyCombo{48, control}}, ComboCase{"opt+⌫", HotkeyCombo{51, option}},
        ComboCase{"opt+⌦", HotkeyCombo{117, option}}, ComboCase{"opt+↖", HotkeyCombo{115, option}},
        ComboCase{"opt+↘", HotkeyCombo{119, option}}, ComboCase{"opt+⇞", HotkeyCombo{116, option}},
        ComboCase{"opt+⇟", HotkeyCombo{121, option}}, ComboCase{"opt+←", HotkeyCombo{123, option}},
        ComboCase{"opt+→", HotkeyCombo{124, option}}, ComboCase{"opt+↓", HotkeyCombo{125, option}},
        ComboCase{"ctrl+0", HotkeyCombo{29, control}},
        ComboCase{"ctrl+9", HotkeyCombo{25, control}},
        // Nothing at all, or only separators, names no key.
        ComboCase{"", std::nullopt}, ComboCase{"+++", std::nullopt},
        ComboCase{"shift+shift", std::nullopt},
        // Shift alone does not make a chord: a grab of Shift+A would swallow every capital A.
        ComboCase{"shift+A", std::nullopt}, ComboCase{"SHIFT+↑", std::nullopt},
        ComboCase{"shift+ctrl+A", HotkeyCombo{0, control | shift}},
        // Unknown tokens are skipped wherever they stand; every synonym in any case.
        ComboCase{"cmd+hyper+A", HotkeyCombo{0, command}},
        ComboCase{"fn+Alt+OPTION+x", HotkeyCombo{7, option}},
        ComboCase{"CONTROL+Ctrl+SPACE", HotkeyCombo{49, control}},
        ComboCase{" \t opt \t+ shift +  c  ", HotkeyCombo{8, optShift}}));

TEST(HotkeyKeyCodeTest, CoversTheUsLetterAndDigitKeys) {
    const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    const std::uint32_t codes[] = {0,  11, 8,  2,  14, 3, 5,  4,  34, 38, 40, 37, 46,
                                   45, 31, 35, 12, 15, 1, 17, 32, 9,  13, 7,  16, 6};
    for (std::size_t i = 0; i < letters.size(); ++i) {
        EXPECT_EQ(hotkeyKeyCode(std::string(1, letters[i])), codes[i]) << letters[i];
    }
    const std::uint32_t digits[] = {29, 18, 19, 20, 21, 23, 22, 26, 28, 25};
    for (int d = 0; d < 10; ++d) {
        EXPECT_EQ(hotkeyKeyCode(std::to_string(d)), digits[d]) << d;
    }
    // The lookup takes upper-case tokens only; parseCombo does the conversion.
    EXPECT_EQ(hotkeyKeyCode("k"), std::nullopt);
    EXPECT_EQ(hotkeyKeyCode("F5"), std::nullopt);
}

// Every name the grammar takes for a modifier shows as the desktops write it; keys show nothing.
TEST(ModifierLabelTest, NamesEachModifierAsLinuxDesktopsDo) {
    const std::pair<const char*, std::optional<std::string_view>> cases[] = {
        {"ctrl", "Ctrl"},   {"Control", "Ctrl"}, {"opt", "Alt"},      {"ALT", "Alt"},
        {"option", "Alt"},  {"shift", "Shift"},  {"cmd", "Super"},    {"Command", "Super"},
        {"meta", "Super"},  {"K", std::nullopt}, {"↑", std::nullopt}, {"hyper", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [token, label] : cases) {
        EXPECT_EQ(modifierLabel(token), label) << token;
    }
}

} // namespace
} // namespace velmo::core
