/*
 * Checks the calm-intensity animation that ClearState drives on a ManualScheduler, whose virtual
 * clock makes each 1/60 s step deterministic. A ceremony rises from the current intensity to 1
 * over its first duration, then falls to 0 over its second. Each phase takes stepCount(seconds)
 * steps. A recorder subscribed to calmIntensity captures every published value. The cases cover
 * the step arithmetic, the easing shape, a restart mid-fall, durations under one step, and
 * destruction while steps are still queued.
 */
#include "core/ClearState.h"
#include "core/StateKeys.h"
#include "runtime/ManualScheduler.h"

#include <gtest/gtest.h>
#include <vector>

using velmo::core::ClearState;
using velmo::runtime::ManualScheduler;

namespace {

// The subscription is held as a member, so values are collected for as long as the Recorder lives.
struct Recorder {
    explicit Recorder(ClearState& cs) {
        sub = cs.calmIntensity.subscribe([this](const double& v) { values.push_back(v); });
    }
    std::vector<double> values;
    velmo::runtime::Subscription sub;
};

} // namespace

TEST(ClearState, StepCountsFollowWholeSixtieths) {
    // At 60 steps a second, 0.9 s is 54 steps and 300 s is 18000. Any duration under one step, 0
    // included, still gives 1.
    EXPECT_EQ(ClearState::stepCount(0.9), 54);
    EXPECT_EQ(ClearState::stepCount(300), 18000);
    EXPECT_EQ(ClearState::stepCount(0.01), 1);
    EXPECT_EQ(ClearState::stepCount(0), 1);
}

TEST(ClearState, PolishCeremonyRisesIn55ValuesThenFallsIn18001) {
    ManualScheduler s;
    ClearState cs(s);
    Recorder rec(cs);
    s.runPending();
    rec.values.clear(); // the replayed 0

    cs.startCeremony(0.9, 300);
    s.advance(std::chrono::seconds(400));

    // Each phase publishes its start value plus one value per step: 54 + 1 = 55 on the way up and
    // 18000 + 1 = 18001 on the way down. The last rise value and the first fall value are both 1.
    ASSERT_EQ(rec.values.size(), 55u + 18001u);
    const std::vector<double> rise(rec.values.begin(), rec.values.begin() + 55);
    const std::vector<double> fall(rec.values.begin() + 55, rec.values.end());
    EXPECT_EQ(rise.front(), 0.0);
    EXPECT_EQ(rise.back(), 1.0);
    EXPECT_EQ(fall.front(), 1.0);
    EXPECT_EQ(fall.back(), 0.0);
    EXPECT_TRUE(std::is_sorted(rise.begin(), rise.end()));
    EXPECT_TRUE(std::is_sorted(fall.rbegin(), fall.rend()));
    // Ease-in-out: slow start, halfway at the middle step.
    EXPECT_DOUBLE_EQ(rise[27], 0.5);
    // With easing, the first step moves less than a linear 1/54 would.
    EXPECT_LT(rise[1], 1.0 / 54);
    EXPECT_EQ(s.pendingCount(), 0u);
}

TEST(ClearState, StepsAreSixtiethsOfASecondInVirtualTime) {
    ManualScheduler s;
    ClearState cs(s);
    cs.startCeremony(0.9, 300);
    // 27 steps is half of 54, so the eased value is exactly 0.5. Another 27 steps reaches the top.
    s.advance(ClearState::kStep * 27);
    EXPECT_DOUBLE_EQ(cs.calmIntensity.get(), 0.5);
    s.advance(ClearState::kStep * 27);
    EXPECT_EQ(cs.calmIntensity.get(), 1.0);
}

TEST(ClearState, ASecondStartMidFallRisesFromWhereTheFallStood) {
    ManualScheduler s;
    ClearState cs(s);
    cs.startCeremony(0.9, 300);
    // At 150 s the 0.9 s rise is over and the 300 s fall is only part way through.
    s.advance(std::chrono::seconds(150));
    const double mid = cs.calmIntensity.get();
    ASSERT_GT(mid, 0.05);
    ASSERT_LT(mid, 0.95);

    Recorder rec(cs);
    s.runPending();
    rec.values.clear();
    cs.startCeremony(0.9, 300);
    // 60 steps covers the 54-step rise, so the first 55 recorded values are the new rise, starting
    // at mid.
    s.advance(ClearState::kStep * 60);

    ASSERT_GE(rec.values.size(), 55u);
    EXPECT_EQ(rec.values.front(), mid); // neither 0 nor 1
    EXPECT_TRUE(std::is_sorted(rec.values.begin(), rec.values.begin() + 55));
    EXPECT_EQ(rec.values[54], 1.0);
    s.advance(std::chrono::seconds(400));
    EXPECT_EQ(cs.calmIntensity.get(), 0.0);
}

TEST(ClearState, ADurationUnderASixtiethIsOneStepStartSleepTarget) {
    ManualScheduler s;
    ClearState cs(s);
    Recorder rec(cs);
    s.runPending();
    rec.values.clear();
    cs.startCeremony(0.001, 0.001);
    // One nanosecond short of a step, only the start value 0 has been published.
    s.advance(ClearState::kStep - std::chrono::nanoseconds(1));
    s.runPending();
    EXPECT_EQ(rec.values, (std::vector<double>{0.0}));
    s.advance(std::chrono::seconds(1));
    // The single rise step publishes its start 0 and target 1, then the single fall step publishes
    // 1 and 0.
    EXPECT_EQ(rec.values, (std::vector<double>{0.0, 1.0, 1.0, 0.0}));
}

TEST(ClearState, DestroyedMidCeremonyLeavesNothingRunning) {
    ManualScheduler s;
    auto cs = std::make_unique<ClearState>(s);
    cs->startCeremony(0.9, 300);
    s.advance(std::chrono::seconds(1));
    // Destroying the object while steps are queued must leave the scheduler empty once time
    // passes.
    cs.reset();
    s.advance(std::chrono::seconds(400));
    EXPECT_EQ(s.pendingCount(), 0u);
}

// Only the exact text "1" requests the preview. Other truthy text, a trailing space or an unset
// variable do not.
TEST(StateKeys, PreviewOnboardingOnlyForExactlyOne) {
    auto env = [](const char* v) {
        return [v](const char*) -> std::optional<std::string> {
            return v ? std::optional<std::string>(v) : std::nullopt;
        };
    };
    EXPECT_TRUE(velmo::core::previewOnboardingRequested(env("1")));
    EXPECT_FALSE(velmo::core::previewOnboardingRequested(env("true")));
    EXPECT_FALSE(velmo::core::previewOnboardingRequested(env("1 ")));
    EXPECT_FALSE(velmo::core::previewOnboardingRequested(env(nullptr)));
}
