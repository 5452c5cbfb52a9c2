/*
 * Drives the switch on the fixture's virtual clock, so the knob's spring can be sampled partway
 * and then run to rest. A click must show the press while the button is held, flip the on flag
 * only on release and report the new state through the toggled callback. A change made with setOn
 * moves the knob the same way. A switch built from other measures takes its size and knob
 * positions from them.
 */
#include "design/GlassToggle.h"
#include "tests/design/KitFixture.h"

#include <QTest>

namespace velmo::design {
namespace {

using GlassToggleTest = testing::KitFixture;

TEST_F(GlassToggleTest, KnobTravelsWithASpringAndShrinksWhileHeld) {
    GlassToggle toggle(kit, false, GlassToggle::Metrics::settingsRow());
    toggle.show();
    bool heard = false;
    toggle.setOnToggled([&](bool on) { heard = on; });
    EXPECT_DOUBLE_EQ(toggle.knobOffset(), 2);
    const QPoint centre = toggle.rect().center();
    QTest::mousePress(&toggle, Qt::LeftButton, {}, centre);
    EXPECT_TRUE(toggle.pressed());
    // The press alone must not flip the switch; the flip and the callback come on release.
    EXPECT_FALSE(toggle.isOn());
    QTest::mouseRelease(&toggle, Qt::LeftButton, {}, centre);
    EXPECT_FALSE(toggle.pressed());
    EXPECT_TRUE(toggle.isOn());
    EXPECT_TRUE(heard);
    // 50 ms of virtual time puts the knob partway; only "strictly between the two rest offsets" is
    // checked, not a particular spring value.
    sched.advance(std::chrono::milliseconds(50));
    EXPECT_GT(toggle.knobOffset(), 2);
    EXPECT_LT(toggle.knobOffset(), 16);
    settle();
    EXPECT_DOUBLE_EQ(toggle.knobOffset(), 16);
    // A change from outside moves the knob too.
    toggle.setOn(false);
    settle();
    EXPECT_DOUBLE_EQ(toggle.knobOffset(), 2);
    // Once the knob is at rest no animation is left, so the shared clock has stopped.
    EXPECT_FALSE(clock.running());
}

TEST_F(GlassToggleTest, ASwitchOfOtherMeasuresIsLaidOutFromThem) {
    // 50 by 28 plus the shadow room (4 on three sides, 5 below); the knob ends 3 in from the
    // right: 50 - 24 - 3.
    GlassToggle big(kit, true, {.width = 50, .height = 28, .knob = 24, .inset = 3});
    EXPECT_EQ(big.size(), QSize(58, 37));
    EXPECT_DOUBLE_EQ(big.knobOffset(), 23);
    // Off, the knob rests at the inset, 3, the mirror of the on position.
    big.setOn(false);
    settle();
    EXPECT_DOUBLE_EQ(big.knobOffset(), 3);
}

} // namespace
} // namespace velmo::design
