// The headline's line breaking as a pure function, measured in characters: a run is as wide as
// it is long, so each case's widths can be counted by hand.
#include "popover/views/BalancedLines.h"

#include <gtest/gtest.h>

namespace velmo::popover {
namespace {

struct BreakCase {
    const char* what;
    const char* text;
    double width;
    int maxLines;
    std::vector<QString> lines;
};

class BalancedLines : public ::testing::TestWithParam<BreakCase> {};

TEST_P(BalancedLines, Breaks) {
    const BreakCase& c = GetParam();
    const auto length = [](const QString& run) { return static_cast<double>(run.size()); };
    EXPECT_EQ(balancedLines(QString::fromUtf8(c.text), c.width, c.maxLines, length), c.lines)
        << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, BalancedLines,
    ::testing::Values(
        BreakCase{"a text that fits stays on one line",
                  "Nothing to polish.",
                  40,
                  2,
                  {"Nothing to polish."}},
        BreakCase{"nothing at all gives no line", "", 40, 2, {}},
        // The plain wrap leaves "polish it." (10) under 30; each sentence fits a line whole.
        BreakCase{"two sentences, one a line",
                  "Your computer is full. Time to polish it.",
                  36,
                  2,
                  {"Your computer is full.", "Time to polish it."}},
        // The plain wrap leaves "breathe." (8) under 30; the widest line is narrowest (20)
        // with the break after "computer".
        BreakCase{"one sentence, evened",
                  "Now, your computer has room to breathe.",
                  36,
                  2,
                  {"Now, your computer", "has room to breathe."}},
        // The second sentence (44) is wider than the room: the words are evened, 29 and 29.
        BreakCase{"a sentence too long for a line of its own",
                  "A gentle tidy. Couldn't reach the helper for a full polish.",
                  40,
                  2,
                  {"A gentle tidy. Couldn't reach", "the helper for a full polish."}},
        // Three lines' worth in two: the first as it comes, the rest cut to the width (9 and
        // the ellipsis).
        BreakCase{"past the last line, an ellipsis",
                  "one two three four five six",
                  10,
                  2,
                  {"one two", "three fou\u2026"}},
        // Wider than the room: it keeps a line of its own and nothing is evened around it.
        BreakCase{"a word wider than the room",
                  "a extraordinarily b",
                  8,
                  3,
                  {"a", "extraordinarily", "b"}}));

} // namespace
} // namespace velmo::popover
