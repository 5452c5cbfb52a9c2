/*
 * Table tests of placePopover. It takes a tray icon rectangle (if known), a pointer, a Wayland
 * flag, the screen and the available area, and returns a frame plus a flag that is true in the
 * top-panel cases. The expected x values fit centring on an anchor and clamping into the screen.
 * For example, a tray spanning 1000 to 1023 has a QRect centre of 1011, and 1011 − 135 = 876. The
 * pointer at 700 gives 565, and a tray at 1416 is clamped to 1440 − 270 = 1170. The vertical edge
 * sits at the available area's top (28), or at its bottom minus the height (860 − 280 = 580).
 */
#include "popover/PopoverPlacement.h"

#include <gtest/gtest.h>

using namespace velmo;

namespace {

struct PopoverPlacement : ::testing::Test {};

TEST_F(PopoverPlacement, ByTrayPointerOrPanelEdgeClampedAndGrowingAwayFromThePanel) {
    const QRect screen(0, 0, 1440, 900);
    const QRect topAvail(0, 28, 1440, 872);
    const QRect bottomAvail(0, 0, 1440, 860);
    const QSize size(270, 280);
    struct Case {
        const char* name;
        popover::PlacementInput in;
        popover::Placement want;
    };
    const Case cases[] = {
        {"top panel, tray known",
         {QRect(1000, 2, 24, 24), QPoint(5, 5), false, screen, topAvail},
         {QRect(876, 28, 270, 280), true}},
        {"bottom panel, tray known",
         {QRect(1000, 870, 24, 24), std::nullopt, false, screen, bottomAvail},
         {QRect(876, 580, 270, 280), false}},
        {"tray at the screen's edge: kept on screen",
         {QRect(1416, 2, 24, 24), std::nullopt, false, screen, topAvail},
         {QRect(1170, 28, 270, 280), true}},
        {"no tray geometry, X11: the pointer",
         {std::nullopt, QPoint(700, 10), false, screen, topAvail},
         {QRect(565, 28, 270, 280), true}},
        {"no tray geometry, Wayland, top panel: its right end",
         {std::nullopt, QPoint(700, 500), true, screen, topAvail},
         {QRect(1170, 28, 270, 280), true}},
        {"no tray geometry, Wayland, bottom panel: its right end",
         {std::nullopt, QPoint(10, 10), true, screen, bottomAvail},
         {QRect(1170, 580, 270, 280), false}},
    };
    for (const auto& c : cases) {
        // The case name is streamed into the failure message, so a failing row identifies itself.
        EXPECT_EQ(popover::placePopover(c.in, size), c.want) << c.name;
    }
}

// Compares a 24-high frame with a 304-high frame. The top edge stays the same under a top panel,
// and the bottom edge stays the same over a bottom panel.
TEST_F(PopoverPlacement, TheEdgeNearestThePanelStaysPutAsItGrows) {
    const QRect screen(0, 0, 1440, 900);
    const popover::PlacementInput top{QRect(1300, 2, 24, 24), std::nullopt, false, screen,
                                      QRect(0, 28, 1440, 872)};
    EXPECT_EQ(popover::placePopover(top, {270, 24}).frame.top(),
              popover::placePopover(top, {270, 304}).frame.top());
    const popover::PlacementInput bottom{QRect(1300, 870, 24, 24), std::nullopt, false, screen,
                                         QRect(0, 0, 1440, 860)};
    EXPECT_EQ(popover::placePopover(bottom, {270, 24}).frame.bottom(),
              popover::placePopover(bottom, {270, 304}).frame.bottom());
}

} // namespace
