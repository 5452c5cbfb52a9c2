/*
 * Tests the onboarding step that OnboardingFlowState derives from two stored flags and an
 * in-memory preview switch. It also tests what completing the helper step or confirming the done
 * screen writes and publishes. Each case builds the state over MemoryDefaults, sets previewForce,
 * calls refreshStep, then acts. Publications reach subscribers only when the ManualScheduler runs,
 * so the fixture's record() drains and drops the replay first. A last test checks that settings
 * tab names map to raw strings both ways and that no other spelling parses.
 */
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

// `published` is shared by every record() call in a test, so loops must clear it before recording
// each new state.
struct OnboardingFlowState : ::testing::Test {
    runtime::ManualScheduler sched;
    runtime::MemoryDefaults defaults;
    std::vector<Step> published;

    // Subscribes and drops the replayed current value, so `published` holds only changes.
    runtime::Subscription record(core::OnboardingFlowState& state) {
        auto sub = state.step.subscribe([this](const Step& s) { published.push_back(s); });
        // Running the scheduler delivers the replayed current step, which the next line discards.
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
    // The rule as the table gives it. Without the completed flag the step is helper, even with
    // seenDone set. Completed alone gives done, and completed with seenDone gives finished. The
    // preview forces helper whatever the flags are.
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
        // Each case gets its own store. previewForce is set after construction and takes effect
        // only through refreshStep.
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

    // Refreshing with unchanged flags publishes nothing, however often it is called.
    state.refreshStep();
    state.refreshStep();
    sched.runPending();
    EXPECT_TRUE(published.empty());

    // The store is changed behind the state's back. The state sees the change only on the next
    // refresh, and two refreshes still publish finished once.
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

    // Setting the public field publishes nothing on its own.
    state.previewForce = true;
    sched.runPending();
    EXPECT_TRUE(published.empty());
    state.refreshStep();
    sched.runPending();
    EXPECT_EQ(published, std::vector<Step>{Step::helper});
}

// Completing the helper step and confirming the done screen, from every starting point: where
// the step lands, how often it is published (the onboarding window rebuilds on each), and what
// is stored. The preview stores nothing and always publishes.
TEST_F(OnboardingFlowState, CompletingAndConfirmingOverTheFlagsAndThePreview) {
    enum class Act { completeHelperStep, confirmDoneScreen };
    struct Case {
        Act act;
        bool completed;
        bool seenDone;
        bool preview;
        Step expected;
        std::vector<Step> published;
        bool storedCompleted;
        bool storedSeen;
        bool previewAfter;
    };
    const auto complete = Act::completeHelperStep;
    const auto confirm = Act::confirmDoneScreen;
    // The columns are: the action; the stored completed and seenDone flags before it; whether the
    // preview is on; the step after; the steps published; the stored flags after; and previewForce
    // after. Outside the preview, completing writes the completed flag, and confirming writes
    // seenDone.
    const Case cases[] = {
        {complete, false, false, false, Step::done, {Step::done}, true, false, false},
        // The done screen was confirmed in an earlier run: straight to the end, no done screen.
        {complete, false, true, false, Step::finished, {Step::finished}, true, true, false},
        // Completing again changes nothing and publishes nothing.
        {complete, true, false, false, Step::done, {}, true, false, false},
        {complete, false, false, true, Step::done, {Step::done}, false, false, true},
        // In the preview even an unchanged `done` is published again.
        {complete, true, true, true, Step::done, {Step::done}, true, true, true},
        {confirm, true, false, false, Step::finished, {Step::finished}, true, true, false},
        {confirm, false, false, true, Step::finished, {Step::finished}, false, false, false},
        // The preview ends: the next refresh reads the flags again.
        {confirm, true, false, true, Step::finished, {Step::finished}, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << (c.act == complete ? "complete" : "confirm") << " completed=" << c.completed
                     << " seen=" << c.seenDone << " preview=" << c.preview);
        runtime::MemoryDefaults d;
        if (c.completed) {
            d.set(core::kHasCompletedOnboardingKey, true);
        }
        if (c.seenDone) {
            d.set(core::kHasSeenDoneScreenKey, true);
        }
        core::OnboardingFlowState state(sched, d);
        state.previewForce = c.preview;
        state.refreshStep();
        // With the preview on, refreshStep has forced helper whatever the flags say.
        if (c.preview) {
            ASSERT_EQ(state.step.get(), Step::helper);
            // The done screen shows in the preview whatever the step; make it the step here.
            if (c.act == confirm) {
                state.step.set(Step::done);
            }
        }
        // Drops values left from the previous case. record() then drains and discards the replay,
        // together with the publication queued by the direct set above.
        published.clear();
        auto sub = record(state);
        // Snapshot of contents and write count, so a preview case proves the action wrote nothing
        // at all, not just that the flags read the same.
        const auto storedBefore = d.all();
        const int writesBefore = d.writeCount();

        if (c.act == complete) {
            state.completeHelperStep();
        } else {
            state.confirmDoneScreen();
        }
        sched.runPending();

        EXPECT_EQ(state.step.get(), c.expected);
        EXPECT_EQ(published, c.published);
        EXPECT_EQ(state.previewForce, c.previewAfter);
        EXPECT_EQ(d.boolValue(core::kHasCompletedOnboardingKey).value_or(false), c.storedCompleted);
        EXPECT_EQ(d.boolValue(core::kHasSeenDoneScreenKey).value_or(false), c.storedSeen);
        if (c.preview) {
            EXPECT_EQ(d.writeCount(), writesBefore);
            EXPECT_EQ(d.all(), storedBefore);
        }
        // Confirming in the preview turns previewForce off. A refresh then reads the stored flags
        // through the same stepFor rule, with preview false.
        if (c.preview && c.act == confirm) {
            state.refreshStep();
            EXPECT_EQ(state.step.get(),
                      core::OnboardingFlowState::stepFor(false, c.completed, c.seenDone));
        }
    }
}

TEST(VelmoSettingsTab, RawValuesRoundTripAndNothingElseParses) {
    const char* names[] = {"general", "sneakyApps", "notifications",
                           "screen",  "community",  "about"};
    // The raw names are listed in kAllSettingsTabs order and must round-trip both ways.
    for (std::size_t i = 0; i < core::kAllSettingsTabs.size(); ++i) {
        EXPECT_EQ(core::rawValue(core::kAllSettingsTabs[i]), names[i]);
        EXPECT_EQ(core::settingsTabFromRawValue(names[i]), core::kAllSettingsTabs[i]);
    }
    // Parsing is exact, with no case folding or trimming, and the empty string gives nullopt.
    for (const char* other : {"", "General", "sneakyapps", " about", "about ", "sneaky_apps"}) {
        EXPECT_EQ(core::settingsTabFromRawValue(other), std::nullopt) << other;
    }
}

} // namespace
