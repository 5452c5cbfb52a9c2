#include "protocol/Utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace velmo::protocol {
namespace {

struct Utf8Case {
    const char* name;
    std::string bytes;
    bool valid;
};

TEST(Utf8Test, AcceptsOnlyStrictUtf8) {
    const Utf8Case cases[] = {
        {"empty", "", true},
        {"ascii", "hello", true},
        {"two-byte", "\xC3\xA9", true},
        {"three-byte", "\xE2\x82\xAC", true},
        {"four-byte", "\xF0\x9F\x98\x80", true},
        {"highest code point", "\xF4\x8F\xBF\xBF", true},
        {"lone continuation", "\x80", false},
        {"overlong two-byte NUL", "\xC0\x80", false},
        {"overlong C1", "\xC1\xBF", false},
        {"overlong three-byte", "\xE0\x80\xAF", false},
        {"surrogate", "\xED\xA0\x80", false},
        {"overlong four-byte", "\xF0\x80\x80\xAF", false},
        {"above U+10FFFF", "\xF4\x90\x80\x80", false},
        {"F5 lead", "\xF5\x80\x80\x80", false},
        {"cut-off sequence", "ab\xE2\x82", false},
        {"bad continuation", "\xE2\x28\xA1", false},
        {"FF byte", "\xFF", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isValidUtf8(c.bytes), c.valid) << c.name;
    }
}

TEST(Utf8Test, WireTextRefusesNul) {
    EXPECT_TRUE(isWireText("/etc/xdg/autostart/a.desktop"));
    EXPECT_FALSE(isWireText(std::string("a\0b", 3)));
    EXPECT_FALSE(isWireText("\xC0\x80"));
}

} // namespace
} // namespace velmo::protocol
