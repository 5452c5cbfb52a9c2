// The flowing layout as a pure function: rows, centring and overflow for hand-made child sizes.
#include "popover/views/FlowingText.h"

#include <gtest/gtest.h>

namespace velmo::popover {
namespace {

using flowing::arrange;

// One table row: child sizes in order, an optional proposed width (none means unconstrained), the
// gap between neighbours in a row, and the expected overall size and frames.
struct FlowCase {
    const char* what;
    std::vector<QSizeF> sizes;
    std::optional<double> width;
    double spacing;
    QSizeF size;
    std::vector<QRectF> frames;
};

class FlowingText : public ::testing::TestWithParam<FlowCase> {};

TEST_P(FlowingText, RowsAndFrames) {
    const FlowCase& c = GetParam();
    // The last argument is the gap between rows: a second row of 14-point children starts at y 16.
    const flowing::Arrangement a = arrange(c.sizes, c.width, c.spacing, 2);
    EXPECT_EQ(a.size, c.size) << c.what;
    ASSERT_EQ(a.frames.size(), c.frames.size()) << c.what;
    // Frames are compared one by one so a failure names the child.
    for (std::size_t i = 0; i < c.frames.size(); ++i) {
        EXPECT_EQ(a.frames[i], c.frames[i]) << c.what << ", child " << i;
    }
}

// Worked case: in 200, 50+30+50 = 130 fits but adding 160 does not, so 160 starts row two; row one
// sits at (200-130)/2 = 35, row two at 20, and the size is the widest row, 160, by 14+2+14 = 30. A
// 400 child in 300 keeps its width at -50 while the size is held to 300. The gap is left out of
// the fit test: 100+100 fits 200 yet lays out 210 wide, at -5.
INSTANTIATE_TEST_SUITE_P(
    Table, FlowingText,
    ::testing::Values(
        FlowCase{"one row of 240 centred in 300",
                 {{60, 14}, {40, 14}, {140, 14}},
                 300,
                 0,
                 {240, 14},
                 {{30, 0, 60, 14}, {90, 0, 40, 14}, {130, 0, 140, 14}}},
        FlowCase{"the trailing run moves whole to a second row, 2 lower, centred on its own",
                 {{50, 14}, {30, 14}, {50, 14}, {160, 14}},
                 200,
                 0,
                 {160, 30},
                 {{35, 0, 50, 14}, {85, 0, 30, 14}, {115, 0, 50, 14}, {20, 16, 160, 14}}},
        FlowCase{"a child wider than the room keeps its width and overflows both sides",
                 {{400, 14}},
                 300,
                 0,
                 {300, 14},
                 {{-50, 0, 400, 14}}},
        FlowCase{"a wide child after a narrow one starts its own row",
                 {{40, 14}, {400, 14}},
                 300,
                 0,
                 {300, 30},
                 {{130, 0, 40, 14}, {-50, 16, 400, 14}}},
        FlowCase{"no children ask for nothing", {}, 300, 0, {0, 0}, {}},
        FlowCase{"a taller child centres the others in its row",
                 {{50, 14}, {50, 20}, {50, 10}},
                 300,
                 0,
                 {150, 20},
                 {{75, 3, 50, 14}, {125, 0, 50, 20}, {175, 5, 50, 10}}},
        FlowCase{"with no width proposed the row is as wide as its children",
                 {{100, 14}, {120, 14}},
                 std::nullopt,
                 0,
                 {220, 14},
                 {{0, 0, 100, 14}, {100, 0, 120, 14}}},
        FlowCase{"the gap is not counted when breaking, so the row overflows by it",
                 {{100, 14}, {100, 14}},
                 200,
                 10,
                 {200, 14},
                 {{-5, 0, 100, 14}, {105, 0, 100, 14}}},
        FlowCase{"the gap falls between neighbours, not before a row",
                 {{100, 14}, {100, 14}, {100, 14}},
                 250,
                 10,
                 {210, 30},
                 {{20, 0, 100, 14}, {130, 0, 100, 14}, {75, 16, 100, 14}}}));

} // namespace
} // namespace velmo::popover
