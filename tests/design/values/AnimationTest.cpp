/*
 * Checks the easing curves and animated values against reference numbers, with time driven by hand
 * through a manual scheduler so that every frame and instant is exact. The fixture shares one
 * scheduler, one animation clock on it and one value starting at 0. Tests advance the scheduler,
 * then read the value, its velocity or its value at a later instant. They also check that
 * takeovers, delays, springs and repeats start from the value presented at that moment, and that
 * the clock keeps a frame pending only while something moves.
 */
#include "design/values/Animation.h"
#include "runtime/ManualScheduler.h"

#include <gtest/gtest.h>

namespace velmo::design {
namespace {

using namespace std::chrono_literals;

TEST(CurveTest, StandardCurvesAtKnownPoints) {
    // Reference values of the three curves, solved independently by bisection.
    EXPECT_NEAR(Animation::easeIn(1).curve(0.5), 0.3153568, 1e-6);
    // Ease-out mirrors ease-in, since 1 - 0.3153568 = 0.6846432. Ease-in-out is symmetric, so it
    // gives 0.5 at mid-time, and its 0.8708381 at 0.75 is reused by the repeat test below.
    EXPECT_NEAR(Animation::easeOut(1).curve(0.5), 0.6846432, 1e-6);
    EXPECT_NEAR(Animation::easeInOut(1).curve(0.5), 0.5, 1e-9);
    EXPECT_NEAR(Animation::easeInOut(1).curve(0.75), 0.8708381, 1e-6);
    EXPECT_DOUBLE_EQ(Animation::easeIn(1).curve(0), 0);
    EXPECT_DOUBLE_EQ(Animation::easeOut(1).curve(1), 1);
}

struct AnimationTest : ::testing::Test {
    runtime::ManualScheduler sched;
    AnimationClock clock{sched};
    AnimatedValue value{clock, 0};
};

TEST_F(AnimationTest, CurveValuesAtExactInstants) {
    // With a duration of 0.18 s, 90 ms is the curve's midpoint and so gives the same 0.6846432 as
    // curve(0.5).
    value.animate(1, Animation::easeOut(0.18));
    sched.advance(90ms);
    EXPECT_NEAR(value.value(), 0.6846432, 1e-6);
    sched.advance(90ms);
    EXPECT_DOUBLE_EQ(value.value(), 1);
    // The next frame finds it at rest.
    sched.advance(20ms);
    EXPECT_FALSE(value.animating());
}

TEST_F(AnimationTest, SpringFollowsItsClosedForm) {
    // Response 0.28 s, damping fraction 0.78: values worked out from the damped oscillator.
    value.animate(1, Animation::spring(0.28, 0.78));
    sched.advance(50ms);
    EXPECT_NEAR(value.value(), 0.3462647, 1e-6);
    sched.advance(50ms);
    EXPECT_NEAR(value.value(), 0.7576655, 1e-6);
    sched.advance(2s);
    EXPECT_DOUBLE_EQ(value.value(), 1);
    EXPECT_FALSE(value.animating());
}

TEST_F(AnimationTest, ANewAnimationTakesOverFromThePresentedValue) {
    value.animate(1, Animation::linear(1));
    sched.advance(500ms);
    // The linear run presents 0.5 at 500 ms, and the ease-out to 0 leaves from there. Half a
    // second later it has covered 0.6846432 of the way, leaving 0.5 * (1 - 0.6846432).
    value.animate(0, Animation::easeOut(1));
    sched.advance(500ms);
    EXPECT_NEAR(value.value(), 0.5 * (1 - 0.6846432), 1e-6);
}

TEST_F(AnimationTest, ARetargetedSpringKeepsItsVelocity) {
    value.animate(1, Animation::spring(0.28, 0.78));
    sched.advance(40ms);
    const double before = value.velocityAt(sched.now());
    const double at = value.value();
    ASSERT_GT(before, 1.0);
    // Retargeting from 1 to 3 keeps both position and velocity, so the new spring starts where the
    // old one was and moves just as fast.
    value.animate(3, Animation::spring(0.28, 0.78));
    EXPECT_NEAR(value.value(), at, 1e-9);
    EXPECT_NEAR(value.velocityAt(sched.now()), before, 1e-3 * before);
}

TEST_F(AnimationTest, RepeatForeverWithAutoReverseBreathes) {
    // Over 1.4 s the value rises from 0 to 1, falls back by 2.8 s, then rises again. At 1750 ms it
    // is a quarter of the way back, giving curve(0.75) = 0.8708381. At 3150 ms it is a quarter
    // into the next rise, giving 1 - 0.8708381 = 0.1291619.
    value.animate(1, Animation::easeInOut(1.4).repeatingForever(true));
    const auto start = sched.now();
    EXPECT_NEAR(value.valueAt(start + 700ms), 0.5, 1e-9);
    EXPECT_NEAR(value.valueAt(start + 1400ms), 1, 1e-9);
    EXPECT_NEAR(value.valueAt(start + 1750ms), 0.8708381, 1e-6); // on its way back
    EXPECT_NEAR(value.valueAt(start + 2800ms), 0, 1e-9);
    EXPECT_NEAR(value.valueAt(start + 3150ms), 0.1291619, 1e-6); // out again
    sched.advance(10s);
    EXPECT_TRUE(value.animating());
    EXPECT_TRUE(clock.running());
    // An endless run is still animating after 10 s. Calling set() ends it, and with nothing left
    // moving the clock leaves no frame pending.
    value.set(0);
    EXPECT_FALSE(clock.running());
    EXPECT_EQ(sched.pendingCount(), 0u);
}

TEST_F(AnimationTest, FramesRunOnlyWhileSomethingMoves) {
    int frames = 0;
    value.setOnChange([&] { ++frames; });
    EXPECT_FALSE(clock.running());
    EXPECT_EQ(sched.pendingCount(), 0u);

    value.animate(1, Animation::easeInOut(0.5));
    EXPECT_TRUE(clock.running());
    sched.advance(100ms);
    EXPECT_EQ(frames, 5); // 16.7 ms frames: 5 due within the first 100 ms
    sched.advance(1s);
    EXPECT_FALSE(clock.running());
    EXPECT_EQ(sched.pendingCount(), 0u);
    const int atRest = frames;
    sched.advance(5s);
    EXPECT_EQ(frames, atRest);
}

TEST_F(AnimationTest, AValueGoneMidFlightLeavesTheClock) {
    {
        // Destroying a value while it moves removes it from the clock's moving count, so the clock
        // stops instead of ticking for it.
        AnimatedValue other(clock, 0);
        other.animate(1, Animation::easeIn(1));
        EXPECT_EQ(clock.movingCount(), 1u);
    }
    EXPECT_EQ(clock.movingCount(), 0u);
    EXPECT_FALSE(clock.running());
    sched.advance(2s); // nothing dangling runs
}

TEST_F(AnimationTest, DelayedTakeoversStartFromTheValuesPresentedThen) {
    value.animate(1, Animation::linear(1));
    // This takeover starts at 500 ms from the 0.5 the first run presents then. At 750 ms it is a
    // quarter into a 1 s run to 0, giving 0.375, and it reaches 0.25 by 1 s.
    value.animate(0, Animation::linear(1), 500ms);
    value.animate(2, Animation::easeOut(1), 1000ms);
    const auto start = sched.now();
    // Worked out before any frame has run: the value is exact at every instant.
    EXPECT_NEAR(value.valueAt(start + 250ms), 0.25, 1e-9);
    EXPECT_NEAR(value.valueAt(start + 750ms), 0.375, 1e-9);
    // The second takeover leaves from the first's 0.25 at 1 s.
    EXPECT_NEAR(value.valueAt(start + 1500ms), 0.25 + 1.75 * 0.6846432, 1e-6);
    // target() reports the last queued target even before its takeover has begun.
    EXPECT_DOUBLE_EQ(value.target(), 2);

    sched.advance(750ms);
    EXPECT_NEAR(value.value(), 0.375, 1e-9);
    sched.advance(750ms);
    EXPECT_NEAR(value.value(), 0.25 + 1.75 * 0.6846432, 1e-6);
    sched.advance(1s);
    EXPECT_DOUBLE_EQ(value.value(), 2);
    EXPECT_FALSE(value.animating());
    EXPECT_FALSE(clock.running());
}

TEST_F(AnimationTest, WaitingAtRestRunsNoFrames) {
    int changes = 0;
    value.setOnChange([&] { ++changes; });
    // During the 1 s delay the value counts as animating, yet no frames run and nothing changes.
    // At 1.1 s it is 100 ms into a 0.2 s run, giving 0.5.
    value.animate(1, Animation::linear(0.2), 1s);
    EXPECT_TRUE(value.animating());
    EXPECT_FALSE(clock.running());
    sched.advance(990ms);
    EXPECT_EQ(changes, 0);
    EXPECT_DOUBLE_EQ(value.value(), 0);
    sched.advance(110ms);
    EXPECT_NEAR(value.value(), 0.5, 1e-9);
    EXPECT_GT(changes, 0);
    sched.advance(1s);
    EXPECT_DOUBLE_EQ(value.value(), 1);
    EXPECT_EQ(sched.pendingCount(), 0u);
}

TEST_F(AnimationTest, SetDropsTheTakeoversStillWaiting) {
    value.animate(1, Animation::linear(1));
    value.animate(3, Animation::linear(1), 500ms);
    value.animate(4, Animation::linear(1), 2s);
    sched.advance(700ms); // the first takeover has started, the second still waits
    // set() drops the takeover that is running and also the one still due at 2 s, so no later
    // frame moves the value off 5.
    value.set(5);
    EXPECT_EQ(value.waitingCount(), 0u);
    EXPECT_FALSE(value.animating());
    sched.advance(5s);
    EXPECT_DOUBLE_EQ(value.value(), 5);
    EXPECT_EQ(sched.pendingCount(), 0u);
}

TEST_F(AnimationTest, ASlowValueTakesFewerFramesBesideFastOnes) {
    int slow = 0;
    int fast = 0;
    // At a 100 ms interval the slow value changes ten times a second: 10 after 1 s, then 5 more in
    // the next 500 ms. The fast value joins on the default interval, and the clock still keeps a
    // single pending frame for both.
    value.setFrameInterval(100ms);
    value.setOnChange([&] { ++slow; });
    value.animate(1, Animation::easeInOut(4.5).repeatingForever(true));
    sched.advance(1s);
    EXPECT_EQ(slow, 10);
    AnimatedValue other(clock, 0);
    other.setOnChange([&] { ++fast; });
    other.animate(1, Animation::linear(0.5));
    const auto before = sched.pendingCount();
    sched.advance(500ms);
    EXPECT_EQ(fast, 29); // the 30th is due a hair after 1.5 s
    EXPECT_EQ(slow, 15);
    EXPECT_EQ(before, 1u); // one frame pending for both
    // Exact between frames all the same.
    EXPECT_NEAR(value.valueAt(sched.now()), value.value(), 0);
}

} // namespace
} // namespace velmo::design
