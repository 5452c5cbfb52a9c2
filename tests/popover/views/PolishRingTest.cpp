// The ring button on plain values: what it shows in each situation, with which motion, where it
// can be hit, and that it stays still at rest.
#include "popover/views/PolishRing.h"
#include "tests/design/KitFixture.h"

#include <QApplication>
#include <QTest>
#include <chrono>

namespace velmo::popover {
namespace {

using namespace std::chrono_literals;
using monitor::RingState;

// Counts each tap and records every reported hover change in order.
struct PolishRingTest : design::testing::KitFixture {
    int taps = 0;
    std::vector<bool> hovers;
    PolishRing ring{kit, [this] { ++taps; }};

    PolishRingTest() {
        // The hover callback goes in through its own setter after construction, unlike the tap,
        // which the constructor takes.
        ring.setOnHoverChanged([this](bool h) { hovers.push_back(h); });
    }
    // frameRect is the ring's square inside a wider widget; the margin around it is the shadow's
    // room, as the click at (2, 2) shows.
    QPoint centre() const { return ring.frameRect().center().toPoint(); }
    // Inside the 96-point square, outside its circle.
    QPoint corner() const { return ring.frameRect().topLeft().toPoint() + QPoint(6, 6); }
};

// Only a press inside the circle taps: the square's corner and the shadow margin do nothing, and
// the Space key taps like a click.
TEST_F(PolishRingTest, OnlyTheCircleIsHit) {
    QTest::mouseClick(&ring, Qt::LeftButton, {}, corner());
    EXPECT_EQ(taps, 0);
    QTest::mouseClick(&ring, Qt::LeftButton, {}, QPoint(2, 2)); // in the shadow's room
    EXPECT_EQ(taps, 0);
    QTest::mouseClick(&ring, Qt::LeftButton, {}, centre());
    EXPECT_EQ(taps, 1);
    QTest::keyClick(&ring, Qt::Key_Space);
    EXPECT_EQ(taps, 2);
}

TEST_F(PolishRingTest, HoverFollowsTheCircleAndIsReported) {
    ring.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&ring));
    QTest::mouseMove(&ring, corner());
    EXPECT_FALSE(ring.hovered());
    QTest::mouseMove(&ring, centre());
    EXPECT_TRUE(ring.hovered());
    QTest::mouseMove(&ring, corner());
    EXPECT_FALSE(ring.hovered());
    // Only changes are reported: the first move onto the corner changes nothing, so three moves
    // give two reports.
    EXPECT_EQ(hovers, (std::vector<bool>{true, false}));
}

// The three fields after the description are the inputs; the rest are the expected values.
struct Situation {
    const char* what;
    RingState state;
    bool fullPolish;
    bool hovered;
    // What it shows once settled.
    double label;
    double glow;
    bool dots;
    double lift;
    double scale;
};

class PolishRingLooks : public PolishRingTest, public ::testing::WithParamInterface<Situation> {};

TEST_P(PolishRingLooks, SettledLook) {
    const Situation& s = GetParam();
    ring.setRingState(s.state);
    ring.setProgress(s.state == RingState::healthy ? 0.3 : 0.7);
    ring.setFullPolishAvailable(s.fullPolish);
    ring.setHovered(s.hovered);
    settle();
    EXPECT_NEAR(ring.look().labelOpacity, s.label, 1e-3) << s.what;
    EXPECT_NEAR(ring.look().aquaGlow, s.glow, 1e-3) << s.what;
    EXPECT_EQ(ring.dots().showing(), s.dots) << s.what;
    EXPECT_NEAR(ring.lift(), s.lift, 1e-3) << s.what;
    EXPECT_NEAR(ring.calmScale(), s.scale, 1e-3) << s.what;
    // Once settled the animation clock must have stopped, so no settled look leaves an animation
    // running.
    EXPECT_FALSE(clock.running()) << s.what;
}

// The model says whether a full polish is available (the helper enabled, no Polish running, the
// ring not healthy); the ring adds the pointer.
INSTANTIATE_TEST_SUITE_P(
    Table, PolishRingLooks,
    ::testing::Values(Situation{"healthy at rest is muted", RingState::healthy, false, false, 0.36,
                                0, false, 0, 1},
                      Situation{"healthy under the pointer reassures", RingState::healthy, false,
                                true, 0, 0.55, true, 0, 0.985},
                      Situation{"a full polish is ready", RingState::warming, true, false, 0.96, 0,
                                false, 0, 1},
                      Situation{"ready under the pointer lifts", RingState::warming, true, true,
                                0.96, 0, false, -2.5, 1},
                      Situation{"critical and ready under the pointer lifts", RingState::critical,
                                true, true, 0.96, 0, false, -2.5, 1},
                      Situation{"warming without a full polish stays muted, no lift",
                                RingState::warming, false, true, 0.36, 0, false, 0, 1},
                      Situation{"critical without a full polish (a Polish runs) stays muted",
                                RingState::critical, false, true, 0.36, 0, false, 0, 1},
                      Situation{"warming at rest without a full polish is muted",
                                RingState::warming, false, false, 0.36, 0, false, 0, 1}));

TEST_F(PolishRingTest, ReadyLabelIsAShadeStrongerInTheDark) {
    ring.setRingState(RingState::warming);
    ring.setFullPolishAvailable(true);
    useLook(true);
    settle();
    // useLook(true) switches to the dark look, where the ready label settles at 0.98 rather than
    // 0.96.
    EXPECT_NEAR(ring.look().labelOpacity, 0.98, 1e-3);
}

TEST_F(PolishRingTest, LabelEasesWithTheKeyThatChanged) {
    ring.setHovered(true); // healthy: the label leaves over 0.22 s
    // Half of 0.22 s; half way down from the muted 0.36 is 0.18.
    sched.advance(110ms);
    EXPECT_NEAR(ring.look().labelOpacity, 0.18, 0.01); // ease-in-out is half way at half time
    // 230 ms in all is past 0.22 s, so the label has reached 0.
    sched.advance(120ms);
    EXPECT_NEAR(ring.look().labelOpacity, 0, 1e-9);
    ring.setHovered(false);
    settle();

    ring.setRingState(RingState::warming);
    ring.setFullPolishAvailable(true); // a full polish becomes possible: 0.35 s
    // 230 ms is short of 0.35 s, so the label is still between 0.36 and 0.96; another 130 ms
    // passes the end.
    sched.advance(230ms);
    EXPECT_LT(ring.look().labelOpacity, 0.95);
    EXPECT_GT(ring.look().labelOpacity, 0.36);
    sched.advance(130ms);
    EXPECT_NEAR(ring.look().labelOpacity, 0.96, 1e-9);
}

TEST_F(PolishRingTest, TextsReachThePointerAndAccessibility) {
    ring.setTexts({QStringLiteral("Tap to polish your computer"), QStringLiteral("Polish"),
                   QStringLiteral("Frees memory and flushes caches. Takes about three seconds."),
                   QStringLiteral("Your computer is starting to fill up.")});
    // Of the four texts, the first feeds the tooltip, the second the accessible name and the
    // fourth the accessible value.
    EXPECT_EQ(ring.accessibleName(), "Polish");
    EXPECT_EQ(ring.accessibleValue(), "Your computer is starting to fill up.");
    EXPECT_EQ(ring.accessibleRole(), QAccessible::Button);
    EXPECT_TRUE(ring.toolTip().contains("Tap to polish your computer"));
}

// After a hover in and out have settled, sixty simulated seconds with events processed must add no
// paint.
TEST_F(PolishRingTest, NothingRepaintsAtRest) {
    ring.setRingState(RingState::healthy);
    ring.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&ring));
    ring.setHovered(true);
    settle();
    ring.setHovered(false);
    settle();
    QApplication::processEvents();
    EXPECT_FALSE(clock.running());
    const std::size_t painted = ring.paintCount();
    for (int i = 0; i < 60; ++i) {
        sched.advance(1s);
        QApplication::processEvents();
    }
    EXPECT_EQ(ring.paintCount(), painted);
}

} // namespace
} // namespace velmo::popover
