#include "runtime/Text.h"

#include <gtest/gtest.h>
#include <string>

using velmo::runtime::trim;

TEST(Text, TrimDropsAsciiWhitespaceAtBothEndsOnly) {
    const struct {
        std::string_view in;
        std::string_view out;
    } cases[] = {
        {"", ""},
        {" \t\r\n\f\v", ""},
        {"Exec", "Exec"},
        {"  Hidden = true \r", "Hidden = true"},
        {"\tcmd + shift\n", "cmd + shift"},
        {"a \t b", "a \t b"},
        // Only ASCII: a no-break space (C2 A0) and a zero byte are text, not whitespace.
        {"\xc2\xa0x\xc2\xa0", "\xc2\xa0x\xc2\xa0"},
        {std::string_view(" x\0", 3), std::string_view("x\0", 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.in));
        EXPECT_EQ(trim(c.in), c.out);
    }
    // A view into the same characters, so callers may keep slicing the original.
    const std::string_view line = "  key=value  ";
    EXPECT_EQ(trim(line).data(), line.data() + 2);
}

TEST(Text, TrimBlanksDropsOnlySpacesAndTabs) {
    const struct {
        std::string_view in;
        std::string_view out;
    } cases[] = {
        {"", ""},
        {" \t ", ""},
        {"  zed\t", "zed"},
        {"\nSlack\n", "\nSlack\n"},
        {" \tMail \r", "Mail \r"},
        {"a \t b", "a \t b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.in));
        EXPECT_EQ(velmo::runtime::trimBlanks(c.in), c.out);
    }
}
