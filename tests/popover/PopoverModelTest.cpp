/*
 * Tests the popover model on a PopoverRig in virtual time. Each case builds a rig, acts on the
 * model or its fakes, and advances the manual scheduler to chosen milliseconds after the mark. It
 * then checks the model's derived values (headline, tints, labels, preferred size) or the rig's
 * stamped trace of size, close and refresh events. Cases that tap the ring end by advancing to
 * 20000 or 30000 ms, so the run's later steps are reached in virtual time. Expected times such as
 * 2650 for the outcome and 15050 for the height after it are read from the trace.
 */
#include "design/values/VelmoTheme.h"
#include "tests/popover/PopoverRig.h"
#include "tests/support/RunningApps.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using velmo::design::Color;
using velmo::design::VelmoTheme;
using velmo::helperclient::InstallStatus;
using velmo::monitor::ProcessSnapshot;
using velmo::monitor::RingState;
using velmo::platform::ActivationPolicy;
using velmo::popover::CulpritApp;
using velmo::popover::PresentationPhase;
using velmo::test::PopoverRig;
using Event = PopoverRig::Event;
using Events = std::vector<Event>;

namespace {

// Two processes of one nameable app, as the monitor lists them.
std::vector<ProcessSnapshot> slackHogs() {
    // A single snapshot. Its display name and bundle id match the CulpritApp that the tests
    // confirm and cancel.
    ProcessSnapshot p;
    p.id = 10;
    p.name = "slack";
    p.displayName = "Slack";
    p.bundleIdentifier = "com.slack.Slack";
    p.activationPolicy = ActivationPolicy::regular;
    p.residentBytes = 2'000'000'000;
    return {p};
}

} // namespace

// Table of ring value, hover and helper status against the expected headline.
TEST(PopoverModel, HeadlineSaysWhatTheRingShows) {
    const struct {
        double ring;
        bool hovered;
        InstallStatus status;
        const char* headline;
    } cases[] = {
        {0.3, false, InstallStatus::enabled(), "Your computer feels great."},
        {0.5499, true, InstallStatus::enabled(), "Nothing to polish. Enjoy the calm."},
        {0.3, true, InstallStatus::requiresApproval(), "Nothing to polish. Enjoy the calm."},
        {0.55, false, InstallStatus::enabled(), "Your computer is starting to fill up."},
        {0.7, true, InstallStatus::enabled(), "Your computer is starting to fill up."},
        {0.7, true, InstallStatus::requiresApproval(), "Your computer is starting to fill up."},
        {0.8, false, InstallStatus::enabled(), "Your computer is full. Time to polish it."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.headline);
        // A fresh rig for each case, so no state carries between rows.
        PopoverRig rig;
        rig.build(c.ring);
        rig.helper.status.set(c.status);
        rig.model->setHovered(c.hovered);
        EXPECT_EQ(rig.model->headline(), c.headline);
        // The ring's accessibility value is the same text as the headline.
        EXPECT_EQ(rig.model->ringAccessibilityValue(), c.headline);
    }
    // During a run the headline says so, even over the drained, healthy ring; then the outcome
    // takes its place.
    PopoverRig rig;
    rig.build(0.7);
    // Taps before hovering, so the hover flag can't pull the run's headline back to the calm text.
    rig.model->tapRing();
    rig.model->setHovered(true);
    rig.advanceTo(100);
    EXPECT_EQ(rig.model->headline(), "Polishing your computer…");
    // By 2650 ms after the mark, the outcome sentence has replaced the running headline.
    rig.advanceTo(2650);
    EXPECT_EQ(rig.model->headline(), "Now, your computer has room to breathe.");
    rig.advanceTo(20000);
}

// The preferred height is posted once for each change, whatever causes it.
TEST(PopoverModel, EachChangeOfThePreferredHeightIsPostedOnce) {
    PopoverRig rig;
    rig.memory.push(16'000'000'000, 10'000'000'000);
    rig.build(0.7);
    const CulpritApp slack{"Slack", "com.slack.Slack"};

    rig.monitor.topMemoryHogs().set(slackHogs());
    rig.advanceTo(100);
    // Setting an equal list still publishes, but the height doesn't change, so nothing new is
    // posted.
    rig.monitor.topMemoryHogs().set(slackHogs()); // the same apps again: no new height
    rig.advanceTo(200);
    // Confirmation starts at 200 and is cancelled at 500. The empty list at 300 falls inside that
    // window, which shows that the confirmation alone keeps the row.
    rig.model->confirmQuit(slack);
    rig.advanceTo(300);
    rig.monitor.topMemoryHogs().set({}); // the confirmation keeps the row
    rig.advanceTo(400);
    EXPECT_EQ(rig.model->culpritData(), std::nullopt);
    EXPECT_TRUE(rig.model->showsCulpritRow());
    // 304 is the height with the culprit row, even with no culprit data while confirming.
    EXPECT_EQ(rig.model->preferredPopoverSize(), (velmo::core::PopoverSize{270, 304}));
    rig.model->cancelQuitConfirmation();
    rig.advanceTo(500);
    rig.monitor.topMemoryHogs().set(slackHogs());
    rig.advanceTo(1000);
    // Clears the trace, so only the heights posted during the run are compared.
    rig.mark();
    rig.model->tapRing(); // a run hides the row; its outcome shows a percentage
    rig.advanceTo(20000);

    // 240 when the tap hides the row, 264 when the outcome with its percentage arrives, and 304
    // once the row returns after the run.
    EXPECT_EQ(rig.eventsStartingWith("size"),
              (Events{{0, "size 240"}, {2650, "size 264"}, {15050, "size 304"}}));
}

// A headline's lines past the first, as the view that draws it measures them, grow the popover:
// the new height is posted in the pass its headline comes in, once. Without a view measuring,
// the heights are the table's.
TEST(PopoverModel, AHeadlinesSecondLineGrowsThePopover) {
    PopoverRig rig;
    rig.memory.push(16'000'000'000, 10'000'000'000);
    rig.build(0.7);
    const std::string breathe = "Now, your computer has room to breathe.";
    auto measure = rig.model->measureHeadline(
        [&](const std::string& headline) { return headline == breathe ? 16.0 : 0.0; });
    rig.model->tapRing();
    rig.advanceTo(3000);
    ASSERT_EQ(rig.model->headline(), breathe);
    // The table's 264 for the outcome with a percentage, plus the 16 measured.
    EXPECT_EQ(rig.model->preferredPopoverSize(), (velmo::core::PopoverSize{270, 264 + 16}));
    rig.advanceTo(20000);
    // 280 is posted in the outcome's pass. After the run the height is 240, because no hogs are
    // set in this test.
    EXPECT_EQ(rig.eventsStartingWith("size"), (Events{{2650, "size 280"}, {15050, "size 240"}}));

    rig.model->tapRing();
    // A second run reaches its outcome by 24000, 4000 ms after it is tapped at 20000 (tap to
    // outcome was 2650 ms in the first run).
    rig.advanceTo(24000);
    ASSERT_EQ(rig.model->headline(), breathe);
    const double measured = rig.model->preferredPopoverSize().height;
    // Dropping the subscription stops the measuring, so the height falls back to the table's
    // value.
    measure.reset(); // the view has gone
    EXPECT_EQ(rig.model->preferredPopoverSize().height, measured - 16);
}

TEST(PopoverModel, HeightsBeforeARun) {
    PopoverRig rig;
    // build() marks after settling, so the first set of hogs is stamped at 0.
    rig.build(0.7);
    rig.monitor.topMemoryHogs().set(slackHogs());
    rig.advanceTo(100);
    rig.model->confirmQuit({"Slack", "com.slack.Slack"});
    rig.advanceTo(200);
    rig.monitor.topMemoryHogs().set({});
    rig.advanceTo(300);
    rig.model->cancelQuitConfirmation();
    rig.advanceTo(400);
    // Each change takes effect in the pass it was made in.
    EXPECT_EQ(rig.eventsStartingWith("size"), (Events{{0, "size 304"}, {300, "size 240"}}));
}

// The two sentences that show the link are "approval" and "unreachable". The table covers them
// alongside two outcomes that don't show it.
TEST(PopoverModel, TheApprovalLinkShowsUnderTheTwoSentencesThatNeedIt) {
    using S = PopoverRig::Script;
    const struct {
        const char* name;
        InstallStatus status;
        bool audio;
        S purge;
        bool link;
    } cases[] = {
        {"approval", InstallStatus::requiresApproval(), false, S{}, true},
        {"unreachable", InstallStatus::enabled(), false, PopoverRig::replyAt(100, -1), true},
        {"audio", InstallStatus::enabled(), true, S{}, false},
        {"breathe", InstallStatus::enabled(), false, PopoverRig::replyAt(100, 0), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PopoverRig rig;
        rig.purgeScript = c.purge;
        rig.audio.playing = c.audio;
        rig.build(0.7);
        rig.helper.status.set(c.status);
        // The link never shows before a run, whatever the status.
        EXPECT_FALSE(rig.model->showsHelperSettingsLink());
        rig.model->tapRing();
        rig.advanceTo(3000);
        ASSERT_TRUE(rig.model->state().postClearSentence());
        EXPECT_EQ(rig.model->showsHelperSettingsLink(), c.link);
        rig.advanceTo(20000);
        // Once the run ends and the sentence clears, the link is gone.
        EXPECT_FALSE(rig.model->showsHelperSettingsLink());
    }
}

TEST(PopoverModel, PaletteIsThePressureColourTintedByTheHourAndCalmedAboveAThousandth) {
    for (int hour : {9, 21}) {
        SCOPED_TRACE(hour);
        PopoverRig rig;
        // The local hour is set before build(), so the first tint already uses it.
        rig.sched.setLocalHour(hour);
        rig.build(0.7);
        const Color tinted = VelmoTheme::tinted(VelmoTheme::pressureColor(0.7), hour);
        EXPECT_EQ(rig.model->ringTint(), tinted);

        // 0.0009 is under the thousandth, so the palette stays the tinted pressure colour.
        rig.clearState.calmIntensity.set(0.0009);
        EXPECT_EQ(rig.model->auroraPalette(), tinted);
        rig.clearState.calmIntensity.set(0.001);
        // From a thousandth upward, the palette mixes toward teal by the calm intensity itself.
        EXPECT_EQ(rig.model->auroraPalette(), tinted.mixed(VelmoTheme::teal, 0.001));
        rig.clearState.calmIntensity.set(1);
        EXPECT_EQ(rig.model->auroraPalette(), VelmoTheme::teal);
        // At full calm the halo's opacity is 0.65.
        EXPECT_DOUBLE_EQ(rig.model->haloOpacity(), 0.65);
    }
    PopoverRig morning, evening;
    morning.sched.setLocalHour(9);
    evening.sched.setLocalHour(21);
    morning.build(0.7);
    evening.build(0.7);
    // Rigs built at 9 and at 21 give different palettes for the same ring value.
    EXPECT_NE(morning.model->auroraPalette(), evening.model->auroraPalette());
}

TEST(PopoverModel, RingTextsFollowWhetherAFullPolishIsPossible) {
    PopoverRig rig;
    rig.build(0.7);
    EXPECT_EQ(rig.model->ringToolTip(), "Tap to polish your computer");
    EXPECT_EQ(rig.model->ringAccessibilityLabel(), "Polish");
    EXPECT_EQ(rig.model->ringAccessibilityHint(),
              "Frees memory and flushes caches. Takes about three seconds.");
    // An unknown status, whatever its code, counts as unable to run a full polish.
    rig.helper.status.set(InstallStatus::unknown(7));
    EXPECT_EQ(rig.model->ringToolTip(),
              "Background helper isn't ready. Approve Velmo's helper for a full polish.");
    EXPECT_EQ(rig.model->ringAccessibilityLabel(), "Polish (disabled)");
    EXPECT_EQ(rig.model->ringAccessibilityHint(),
              "Your computer doesn't need polishing right now.");

    PopoverRig calm;
    // Below the warming threshold the tooltip says that no polish is needed.
    calm.build(0.2);
    EXPECT_EQ(calm.model->ringToolTip(),
              "Your computer is feeling great. No polish needed right now.");
    EXPECT_EQ(calm.model->approveHelperToolTip(),
              "Opens the system's approval prompt so you can approve Velmo's background helper.");
}

TEST(PopoverModel, TheLighterLabelCarriesThePercentage) {
    PopoverRig rig;
    // Drops the rig's default 16 GB reading, so these two are the readings before and after the
    // run.
    rig.memory.queue.clear();
    // Total 200 with 100 free leaves 100 used; with 129 free after, 71 are used. (100 − 71) / 100
    // gives 29 percent.
    rig.memory.push(200, 100); // used 100, then 71
    rig.memory.push(200, 129);
    rig.build(0.7);
    // No label exists before a run.
    EXPECT_EQ(rig.model->lighterLabel(), std::nullopt);
    rig.model->tapRing();
    rig.advanceTo(2650);
    EXPECT_EQ(rig.model->lighterLabel(), "29% LIGHTER");
    EXPECT_EQ(rig.model->lighterAccessibilityLabel(), "29 percent lighter");
    rig.advanceTo(20000);
}

// Published values announce every assignment: only real changes move the drawn ring, and never
// during a run.
TEST(PopoverModel, TheDrawnRingFollowsRealChangesOfTheMonitor) {
    PopoverRig rig;
    rig.build(0.5);
    const auto& state = rig.model->state();
    // 0.5 is below the warming threshold, so the state starts healthy.
    EXPECT_EQ(state.animatedState(), RingState::healthy);

    rig.monitor.ringProgress().set(0.6);
    rig.advanceTo(1);
    EXPECT_DOUBLE_EQ(state.animatedProgress().target(), 0.6);
    EXPECT_TRUE(state.animatedProgress().animating());
    EXPECT_EQ(state.animatedState(), RingState::warming);
    ASSERT_TRUE(state.animatedStateAnimation());
    EXPECT_EQ(state.animatedStateAnimation()->kind, velmo::design::Animation::Kind::easeInOut);
    // The state change animates with ease-in-out over 0.6 seconds.
    EXPECT_DOUBLE_EQ(state.animatedStateAnimation()->duration, 0.6);
    rig.advanceTo(300);
    // Midway through the animation, the progress is strictly between the old and new values.
    EXPECT_GT(state.animatedProgress().value(), 0.5);
    EXPECT_LT(state.animatedProgress().value(), 0.6);
    rig.advanceTo(700);
    EXPECT_FALSE(state.animatedProgress().animating());

    rig.monitor.ringProgress().set(0.7); // the value only: the state stays warming
    rig.advanceTo(701);
    EXPECT_DOUBLE_EQ(state.animatedProgress().target(), 0.7);
    EXPECT_EQ(state.animatedState(), RingState::warming);
    rig.advanceTo(1500);

    // Setting an equal value publishes again, but this check shows no animation starts.
    rig.monitor.ringProgress().set(0.7); // equal: nothing moves
    rig.advanceTo(1501);
    EXPECT_FALSE(state.animatedProgress().animating());

    rig.model->tapRing();
    rig.advanceTo(2000);
    rig.monitor.ringProgress().set(0.95);
    rig.advanceTo(2100);
    // During a run, the drawn ring targets 0 and stays healthy, whatever the monitor says.
    EXPECT_DOUBLE_EQ(state.animatedProgress().target(), 0);
    EXPECT_EQ(state.animatedState(), RingState::healthy);
    rig.advanceTo(30000);
}

TEST(PopoverModel, QuitAsksForTheChipsIdAndSamplesAgainAMomentLater) {
    PopoverRig rig;
    // Two apps named alike: only the id says which one the chip meant.
    rig.apps.apps = {velmo::test::runningApp(30, "org.a.Notes", "Notes"),
                     velmo::test::runningApp(31, "org.b.Notes", "Notes")};
    rig.build(0.7);
    rig.model->confirmQuit({"Notes", "org.b.Notes"});
    // Confirmation keeps the chip's name and id together.
    EXPECT_EQ(rig.model->state().confirmingQuit(), (CulpritApp{"Notes", "org.b.Notes"}));
    rig.model->quitConfirmedApp();
    ASSERT_EQ(rig.apps.quitRequests.size(), 1u);
    // The quit request goes to pid 31, the process whose id matches the chip, not the first app
    // with that name.
    EXPECT_EQ(rig.apps.quitRequests[0].pid, 31);
    EXPECT_EQ(rig.model->state().confirmingQuit(), std::nullopt);
    rig.advanceTo(690);
    // The resample happens 700 ms after the quit, not at 690.
    EXPECT_TRUE(rig.monitor.refreshes.empty());
    rig.advanceTo(700);
    EXPECT_EQ(rig.monitor.refreshes.size(), 1u);
    // With nothing confirmed, this call quits nothing and schedules no refresh.
    rig.model->quitConfirmedApp(); // nothing is being confirmed: nothing to quit
    rig.advanceTo(2000);
    EXPECT_EQ(rig.apps.quitRequests.size(), 1u);
    EXPECT_EQ(rig.monitor.refreshes.size(), 1u);

    rig.model->confirmQuit({"Notes", "org.a.Notes"});
    // Cancelling clears the confirmation, so no second quit is requested.
    rig.model->cancelQuitConfirmation();
    rig.advanceTo(3000);
    EXPECT_EQ(rig.apps.quitRequests.size(), 1u);
}

TEST(PopoverModel, TheLaunchCeremonyFillsTheRingOnceEver) {
    PopoverRig rig;
    // Without the key, the next appear() plays the ceremony.
    rig.defaults.remove(velmo::core::kHasShownLaunchCeremonyKey);
    rig.monitor.ringProgress().set(0.62);
    // Built by hand instead of with build(), whose one-second settle and mark would let the fill
    // finish before the checks.
    rig.model =
        std::make_unique<velmo::popover::PopoverModel>(velmo::popover::PopoverModel::Dependencies{
            rig.sched, rig.notifications, rig.clock, rig.monitor, rig.helper, rig.settings,
            rig.clearState, rig.apps, rig.quitter, rig.settingsWindow, rig.routine, rig.haptics,
            rig.celebration, rig.memory});
    rig.mark();
    rig.model->appear();
    const auto& state = rig.model->state();
    // The state is the final one from the start; only the value fills.
    EXPECT_EQ(state.animatedState(), RingState::warming);
    // appear() writes the key at once, before the fill finishes.
    EXPECT_EQ(rig.defaults.boolValue(velmo::core::kHasShownLaunchCeremonyKey), true);
    EXPECT_DOUBLE_EQ(state.animatedProgress().value(), 0);
    rig.advanceTo(800);
    // 0.31 is half of 0.62. At 800 of 1600 ms an ease-out is past half, so the value lies above
    // it.
    EXPECT_GT(state.animatedProgress().value(), 0.31); // an ease-out is past half at half time
    EXPECT_LT(state.animatedProgress().value(), 0.62);
    rig.advanceTo(1600);
    EXPECT_DOUBLE_EQ(state.animatedProgress().value(), 0.62);

    rig.monitor.ringProgress().set(0.7);
    rig.advanceTo(1700);
    // The key is now set, so the ring jumps to 0.7 without animating.
    rig.model->appear(); // every later opening sets the ring at once
    EXPECT_DOUBLE_EQ(state.animatedProgress().value(), 0.7);
    EXPECT_FALSE(state.animatedProgress().animating());
}

TEST(PopoverModel, AppearFoldsThenShowsAndDismissFolds) {
    PopoverRig rig;
    rig.build(0.7);
    rig.mark();
    const auto& state = rig.model->state();
    // build() has already appeared and settled, so the phase is visible.
    EXPECT_EQ(state.presentationPhase(), PresentationPhase::visible);

    rig.notifications.post(velmo::core::kVelmoAnimateDismiss);
    // Runs the loop, so the notification's handler changes the phase.
    rig.sched.runPending();
    EXPECT_EQ(state.presentationPhase(), PresentationPhase::folded);

    // The first opening: the view appears, then the shell says so; each posts the size.
    rig.model->appear();
    // appear() alone leaves the phase folded; only the appear notification shows the popover.
    EXPECT_EQ(state.presentationPhase(), PresentationPhase::folded);
    rig.notifications.post(velmo::core::kVelmoAnimateAppear);
    rig.sched.runPending();
    EXPECT_EQ(state.presentationPhase(), PresentationPhase::visible);
    // Both steps post the same height at 0, one each, for two events.
    EXPECT_EQ(rig.eventsStartingWith("size"), (Events{{0, "size 240"}, {0, "size 240"}}));
}

TEST(PopoverModel, GearOpensGeneralSettingsThenClosesAndTheLinkAsksForApproval) {
    PopoverRig rig;
    rig.build(0.7);
    rig.model->openSettings();
    // Runs the loop, so the close and the settings show are handled.
    rig.sched.runPending();
    EXPECT_EQ(rig.settingsWindow.shown,
              (std::vector<velmo::core::VelmoSettingsTab>{velmo::core::VelmoSettingsTab::general}));
    // Opening settings also closes the popover, in the same pass.
    EXPECT_EQ(rig.eventsStartingWith("close"), (Events{{0, "close"}}));

    // A press asks even while the launch-time check runs.
    rig.helper.setLaunchCheckRunning(true);
    rig.model->approveHelper();
    // The approval starts even while the launch-time check is marked as running.
    EXPECT_TRUE(rig.helper.approvalRunning());
}

TEST(PopoverModel, ObserversHearOncePerPassAndNotAfterTheyLetGo) {
    PopoverRig rig;
    rig.build(0.7);
    int heard = 0;
    auto sub = rig.model->observe([&] { ++heard; });
    rig.model->setHovered(true);
    rig.model->confirmQuit({"Slack", "com.slack.Slack"});
    rig.model->setHovered(false);
    rig.sched.runPending();
    // Three changes in one pass reach the observer once, when the loop runs.
    EXPECT_EQ(heard, 1);
    // Resetting the subscription stops later notifications.
    sub.reset();
    rig.model->setHovered(true);
    rig.sched.runPending();
    EXPECT_EQ(heard, 1);
}
