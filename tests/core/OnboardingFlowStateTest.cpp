#include "core/OnboardingFlowState.h"
#include "core/NotificationNames.h"
#include "core/StateKeys.h"
#include "runtime/ManualScheduler.h"
#include "runtime/UserDefaults.h"

#include <gtest/gtest.h>
#include <vector>

using namespace velmo;
using Step = core::OnboardingFlowState::Step;

namespace {

struct OnboardingFlowState : ::testing::Test {
    runtime::ManualScheduler sched;
    runtime::MemoryDefaults defaults;
    std::vector<Step> published;

    // Subscribes and drops the replayed current value, so `published` holds only changes.
    runtime::Subscription record(core::OnboardingFlowState& state) {
        auto sub = state.step.subscribe([this](const Step& s) { published.push_back(s); });
        sched.runPending();
        published.clear();
        return sub;
    }
};

TEST_F(OnboardingFlowState, StepRuleOverTheFlagsAndThePreview) {
    struct Case {
        bool preview;
        std::optional<bool> completed; // absent when nullopt
        std::optional<bool> seenDone;
        Step expected;
    };
    const Case cases[] = {
        {false, std::nullopt, std::nullopt, Step::helper},
        {false, false, true, Step::helper},
        {false, true, std::nullopt, Step::done},
        {false, true, false, Step::done},
        {false, true, true, Step::finished},
        {true, true, true, Step::helper},
    };
    for (const auto& c : cases) {
        runtime::MemoryDefaults d;
        if (c.completed) {
            d.set(core::kHasCompletedOnboardingKey, *c.completed);
        }
        if (c.seenDone) {
            d.set(core::kHasSeenDoneScreenKey, *c.seenDone);
        }
        core::OnboardingFlowState state(sched, d);
        state.previewForce = c.preview;
        state.refreshStep();
        EXPECT_EQ(state.step.get(), c.expected)
            << c.preview << " " << c.completed.value_or(false) << " " << c.seenDone.value_or(false);
    }
}

TEST_F(OnboardingFlowState, AnUnchangedStepPublishesNothingAndAChangeOnce) {
    defaults.set(core::kHasCompletedOnboardingKey, true);
    core::OnboardingFlowState state(sched, defaults);
    ASSERT_EQ(state.step.get(), Step::done);
    auto sub = record(state);

    state.refreshStep();
    state.refreshStep();
    sched.runPending();
    EXPECT_TRUE(published.empty());

    defaults.set(core::kHasSeenDoneScreenKey, true);
    state.refreshStep();
    state.refreshStep();
    sched.runPending();
    EXPECT_EQ(published, std::vector<Step>{Step::finished});
    EXPECT_TRUE(state.isFinished());
}

TEST_F(OnboardingFlowState, ThePreviewFlagAloneChangesNothingUntilTheStepIsRefreshed) {
    defaults.set(core::kHasCompletedOnboardingKey, true);
    defaults.set(core::kHasSeenDoneScreenKey, true);
    core::OnboardingFlowState state(sched, defaults);
    auto sub = record(state);

    state.previewForce = true;
    sched.runPending();
    EXPECT_TRUE(published.empty());
    state.refreshStep();
    sched.runPending();
    EXPECT_EQ(published, std::vector<Step>{Step::helper});
}

TEST(VelmoSettingsTab, RawValuesRoundTripAndNothingElseParses) {
    const char* names[] = {"general", "sneakyApps", "notifications",
                           "screen",  "community",  "about"};
    for (std::size_t i = 0; i < core::kAllSettingsTabs.size(); ++i) {
        EXPECT_EQ(core::rawValue(core::kAllSettingsTabs[i]), names[i]);
        EXPECT_EQ(core::settingsTabFromRawValue(names[i]), core::kAllSettingsTabs[i]);
    }
    for (const char* other : {"", "General", "sneakyapps", " about", "about ", "sneaky_apps"}) {
        EXPECT_EQ(core::settingsTabFromRawValue(other), std::nullopt) << other;
    }
}

} // namespace
