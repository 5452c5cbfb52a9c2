/*
 * Tests HelperScreenModel against the fakes in OnboardingRig: a service registry with a settable
 * raw status, a command runner that records prompt runs, a defaults store, a notifier and a manual
 * scheduler. Each test sets the fake inputs and builds a fresh model. It then checks the content
 * the model derives (state, texts, card, buttons, actions) and the side effects the model causes:
 * registry reads and registrations, approval prompt runs, announcements, stored values and the
 * onboarding flow step. Timing is tested by advancing the scheduler in exact steps, such as the
 * 400 ms settle pause after registering. Preview picks are checked to change only what is
 * displayed.
 */
#include "core/StateKeys.h"
#include "platform/ServiceRegistry.h"
#include "tests/windows/onboarding/OnboardingRig.h"
#include "windows/onboarding/OnboardingDoneView.h"

#include <gtest/gtest.h>

namespace velmo::windows {
namespace {

using namespace std::chrono_literals;
using helperclient::InstallStatus;
using platform::ServiceRegistry;
using Step = core::OnboardingFlowState::Step;

// Keeping the model in the fixture lets a test rebuild it for each table case or destroy it
// mid-install with model.reset().
struct HelperScreen : testing::OnboardingRig {
    std::unique_ptr<HelperScreenModel> model;

    // Replaces any earlier model, then runs pending scheduled work so whatever the constructor
    // queued has landed before a test reads the content.
    HelperScreenModel& build() {
        model = std::make_unique<HelperScreenModel>(services());
        sched.runPending();
        return *model;
    }
    // Flattens the card variant to one comparable string: explainer cards by their status, problem
    // cards by their title, each prefixed so the two kinds can never compare equal.
    std::string cardTitleOrStatus() const {
        const auto& card = model->content().card;
        if (const auto* e = std::get_if<ExplainerCardContent>(&card)) {
            return "explainer: " + e->status;
        }
        return "problem: " + std::get<ProblemCardContent>(card).title;
    }
};

// What the screen shows for the app's place, the real status, a prompt in hand and the
// preview's pick.
TEST_F(HelperScreen, StateTextsCardAndButtonOverThePlaceTheStatusTheApprovalAndThePreview) {
    // Shared by several cases because the welcome sentence shows for more than one raw status.
    const std::string welcomeSentence =
        "Velmo polishes your computer when things slow down, frees memory and flushes caches in "
        "seconds to make your computer feel new again.";
    const std::string awaitingSentence =
        "The approval prompt just opened. Approve Velmo's helper, then come back.";
    // The first five fields are inputs: installed picks the app path, raw is the registry's raw
    // status, approvalStarted says a prompt was shown, preview forces preview mode and pick is the
    // preview's status override. The rest are the expected content.
    struct Case {
        const char* name;
        bool installed;
        int raw;
        bool approvalStarted;
        bool preview;
        std::optional<InstallStatus> pick;
        HelperScreenState state;
        std::string title;
        std::string sentence;
        std::string card;
        std::string primary;
        bool dimmed;
        HelperAction action;
    };
    const auto none = std::nullopt;
    const Case cases[] = {
        {"outside, enabled", false, ServiceRegistry::kEnabled, false, false, none,
         HelperScreenState::outsideApplications, "Almost there",
         "Velmo needs to live in your system applications folder before it can install the "
         "helper.",
         "problem: Install Velmo system-wide", "Install Helper", true, HelperAction::none},
        {"unknown(7) reads as not registered", true, 7, false, false, none,
         HelperScreenState::welcome, "Welcome to Velmo", welcomeSentence,
         "explainer: Helper not installed yet.", "Install Helper", false,
         HelperAction::installHelper},
        {"not found", true, ServiceRegistry::kNotFound, false, false, none,
         HelperScreenState::bundleMissing, "Almost there",
         "The system couldn't find the helper inside the package.",
         "problem: Helper bundle missing", "Install Helper", false, HelperAction::installHelper},
        {"awaiting approval before any prompt", true, ServiceRegistry::kRequiresApproval, false,
         false, none, HelperScreenState::welcome, "Welcome to Velmo", welcomeSentence,
         "explainer: Helper not installed yet.", "Install Helper", false,
         HelperAction::installHelper},
        {"awaiting approval after a prompt", true, ServiceRegistry::kRequiresApproval, true, false,
         none, HelperScreenState::awaitingApproval, "Waiting for approval", awaitingSentence,
         "explainer: Waiting for approval\u2026", "Waiting\u2026", true, HelperAction::none},
        {"enabled", true, ServiceRegistry::kEnabled, false, false, none, HelperScreenState::ready,
         "All set up", "Velmo's helper is approved and ready. Continue to finish setting up.",
         "explainer: Helper is set up and ready.", "Continue", false,
         HelperAction::finishHelperStep},
        {"the preview's pick supplies the wait", true, ServiceRegistry::kNotRegistered, false, true,
         InstallStatus::requiresApproval(), HelperScreenState::awaitingApproval,
         "Waiting for approval", awaitingSentence, "explainer: Waiting for approval\u2026",
         "Waiting\u2026", true, HelperAction::none},
        {"the preview without a pick shows the real status", true,
         ServiceRegistry::kRequiresApproval, false, true, none, HelperScreenState::welcome,
         "Welcome to Velmo", welcomeSentence, "explainer: Helper not installed yet.",
         "Install Helper", false, HelperAction::installHelper},
        {"a pick left from an ended preview is ignored", true, ServiceRegistry::kEnabled, false,
         false, InstallStatus::notFound(), HelperScreenState::ready, "All set up",
         "Velmo's helper is approved and ready. Continue to finish setting up.",
         "explainer: Helper is set up and ready.", "Continue", false,
         HelperAction::finishHelperStep},
        {"outside wins over a pick", false, ServiceRegistry::kEnabled, false, true,
         InstallStatus::requiresApproval(), HelperScreenState::outsideApplications, "Almost there",
         "Velmo needs to live in your system applications folder before it can install the "
         "helper.",
         "problem: Install Velmo system-wide", "Install Helper", true, HelperAction::none},
    };
    // All cases share one rig, so each iteration writes every input it depends on before building;
    // nothing carries over from the previous case except values the case sets again.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The build-tree path counts as outside the applications folder, and the first and last
        // cases show that this place decides the state whatever the status or pick.
        exe = c.installed ? kInstalledApp : "/home/tester/velmo/build/app/velmo";
        machine.registryFake.rawStatus = c.raw;
        // Makes the helper read the new raw status now, so the model built below sees it.
        helper.refreshStatus();
        if (helper.approvalStarted.get() != c.approvalStarted) {
            helper.approvalStarted.set(c.approvalStarted);
        }
        flow.previewForce = c.preview;
        // The pick is written even when preview is off; the "ended preview" case expects the model
        // to ignore it then.
        preview.helperStatusOverride.set(c.pick);
        build();

        const auto& content = model->content();
        EXPECT_EQ(content.state, c.state);
        EXPECT_EQ(content.title, c.title);
        EXPECT_EQ(content.sentence, c.sentence);
        // Checks the card's kind and its headline in one comparison.
        EXPECT_EQ(cardTitleOrStatus(), c.card);
        EXPECT_EQ(content.primary.title, c.primary);
        EXPECT_EQ(content.primary.dimmed, c.dimmed);
        // Every dimmed case expects HelperAction::none, so pressing a dimmed button does nothing.
        EXPECT_EQ(content.primary.action, c.action);
    }
}

// The waiting state in full: both rows, the retry on the left, and what "Waiting…" says to
// assistive technologies.
TEST_F(HelperScreen, TheWaitingStateOffersToOpenTheApprovalAgain) {
    // Awaiting approval only becomes the waiting state once a prompt has started; the table shows
    // the same status without approvalStarted reads as welcome.
    setStatus(ServiceRegistry::kRequiresApproval);
    helper.approvalStarted.set(true);
    const auto& c = build().content();
    // std::get throws if the card is a problem card, which fails the test instead of reading the
    // wrong alternative.
    const auto& card = std::get<ExplainerCardContent>(c.card);
    // ASSERT stops the test before rows[1] could be read out of range.
    ASSERT_EQ(card.rows.size(), 2u);
    EXPECT_EQ(card.rows[0].title, "In the approval prompt");
    EXPECT_EQ(card.rows[0].body,
              "Enter an administrator's password to approve Velmo's helper for your account.");
    EXPECT_EQ(card.rows[1].title, "Then come back here");
    EXPECT_EQ(card.tone, StatusTone::waiting);
    // secondary is optional, so it is asserted present before it is dereferenced.
    ASSERT_TRUE(c.secondary);
    EXPECT_EQ(c.secondary->title, "Open approval again");
    EXPECT_EQ(c.secondary->action, HelperAction::openApproval);
    EXPECT_EQ(c.secondary->accessibleHint, "Reopens the approval prompt if you closed it");
    // The accessible name says what is awaited, which the visible "Waiting…" title alone does not.
    EXPECT_EQ(c.primary.accessibleName, "Waiting for helper approval");
    EXPECT_EQ(c.primary.accessibleHint, "Approve Velmo's helper to continue");
}

// Every text of every state and of the done screen: the other platform's words never show.
TEST_F(HelperScreen, NoOnboardingTextNamesTheOtherPlatform) {
    // The done screen's sentence joins the list so the word check covers it too.
    std::vector<std::string> texts{OnboardingDoneView::sentenceText()};
    // Five states, each with installing false and true: ten contents in all.
    for (auto state :
         {HelperScreenState::outsideApplications, HelperScreenState::awaitingApproval,
          HelperScreenState::ready, HelperScreenState::bundleMissing, HelperScreenState::welcome}) {
        for (bool installing : {false, true}) {
            // Calls the free content function without a model, so every state is reached whatever
            // the fakes hold.
            const auto c = helperScreenContent(state, installing);
            // Each button adds its visible title and both of its accessibility strings.
            auto addButton = [&](const HelperButton& b) {
                texts.insert(texts.end(), {b.title, b.accessibleName, b.accessibleHint});
            };
            texts.insert(texts.end(), {c.title, c.sentence});
            addButton(c.primary);
            if (c.secondary) {
                addButton(*c.secondary);
            }
            if (const auto* e = std::get_if<ExplainerCardContent>(&c.card)) {
                texts.push_back(e->status);
                for (const auto& row : e->rows) {
                    texts.insert(texts.end(), {row.title, row.body});
                }
            } else {
                const auto& p = std::get<ProblemCardContent>(c.card);
                texts.push_back(p.title);
                // A problem card adds its title, every step and every button's texts.
                texts.insert(texts.end(), p.steps.begin(), p.steps.end());
                for (const auto& b : p.buttons) {
                    addButton(b);
                }
            }
        }
    }
    // A plain case-sensitive substring search of each collected text for each listed word.
    for (const auto& text : texts) {
        for (const char* word :
             {"Mac", "DMG", "System Settings", "Login Items", "/Applications", "Trash", "Finder"}) {
            EXPECT_EQ(text.find(word), std::string::npos) << '"' << text << "\" has " << word;
        }
    }
}

// Once on appearing, once more for each new situation, never for one that looks the same.
TEST_F(HelperScreen, AnnouncesEachNewSituationOnce) {
    setStatus(ServiceRegistry::kNotRegistered);
    auto& m = build();
    // Building alone must stay silent; only appearing starts announcements.
    EXPECT_TRUE(announced().empty()) << "nothing before the screen is seen";

    m.appear();
    sched.runPending();
    const std::string welcome =
        "Welcome to Velmo. Velmo polishes your computer when things slow down, frees memory and "
        "flushes caches in seconds to make your computer feel new again.";
    // An announcement is the title and the sentence joined by ". ".
    EXPECT_EQ(announced(), std::vector<std::string>{welcome});

    // A second appear and a round trip through the unknown value 7 all leave the welcome
    // situation, so nothing new is announced.
    m.appear();
    setStatus(7); // unknown looks like not registered
    setStatus(ServiceRegistry::kNotRegistered);
    EXPECT_EQ(announced().size(), 1u);

    // The second kEnabled repeats the situation just announced and adds nothing.
    setStatus(ServiceRegistry::kEnabled);
    setStatus(ServiceRegistry::kEnabled);
    ASSERT_EQ(announced().size(), 2u);
    EXPECT_EQ(announced().back(),
              "All set up. Velmo's helper is approved and ready. Continue to finish setting up.");
    // lastAnnouncedSentence holds the whole announced string, title included.
    EXPECT_EQ(m.lastAnnouncedSentence(), announced().back());

    // A retired screen says nothing more.
    m.retire();
    // Moving to bundle-missing would be a new situation, yet after retire() nothing is announced.
    setStatus(ServiceRegistry::kNotFound);
    EXPECT_EQ(announced().size(), 2u);
}

// The appearance reads the refreshed status at once: the first announcement is already true.
TEST_F(HelperScreen, AppearingRefreshesTheStatusBeforeItAnnounces) {
    auto& m = build();
    // The raw status changes without a refresh, so only appear's own read can see it.
    machine.registryFake.rawStatus = ServiceRegistry::kEnabled; // not read yet
    const int reads = registryCalls("status");
    m.appear();
    // Appearing reads the status exactly once.
    EXPECT_EQ(registryCalls("status"), reads + 1);
    ASSERT_EQ(announced().size(), 1u);
    // rfind with position 0 returns 0 only when the string starts with the prefix, so this is a
    // prefix test.
    EXPECT_EQ(announced()[0].rfind("All set up. ", 0), 0u);
    // Running the pending work must not announce the same situation a second time.
    sched.runPending();
    EXPECT_EQ(announced().size(), 1u);
}

// A user outside the helper's group: one registration, the status read again 400 ms later, the
// approval prompt asked for because the real status waits, and the screen turns to waiting.
TEST_F(HelperScreen, InstallRegistersRefreshesAfterTheSettlePauseAndAsksForApproval) {
    setStatus(ServiceRegistry::kRequiresApproval);
    machine.registryFake.statusAfterRegister = ServiceRegistry::kRequiresApproval;
    // The registration reports an error, yet the test expects a prompt, so the outcome follows the
    // status read after the pause, not the register result.
    machine.registryFake.registerError = "velmo-helper.socket is not listening";
    auto& m = build();
    m.appear();
    std::vector<bool> animated;
    // Records the animate flag of every change notification in order.
    m.setOnChange([&](bool a) { animated.push_back(a); });

    const int reads = registryCalls("status");
    // In the welcome state the primary action is installHelper.
    m.perform(m.content().primary.action);
    EXPECT_EQ(registryCalls("register"), 1);
    EXPECT_TRUE(m.isInstalling());
    EXPECT_TRUE(m.content().primary.dimmed);
    EXPECT_EQ(registryCalls("status"), reads + 1); // registering refreshes once

    // At 399 ms there is neither a second read nor a prompt; the next millisecond reaches 400 ms
    // and brings both.
    sched.advance(399ms);
    EXPECT_EQ(registryCalls("status"), reads + 1);
    EXPECT_TRUE(machine.runnerFake.runs.empty());
    sched.advance(1ms);
    EXPECT_EQ(registryCalls("status"), reads + 2);
    ASSERT_EQ(machine.runnerFake.runs.size(), 1u);
    // The approval prompt is run through pkexec.
    EXPECT_EQ(machine.runnerFake.runs[0].program, "/usr/bin/pkexec");
    // Lets the second read's result reach the model before its state is checked.
    sched.runPending();
    EXPECT_FALSE(m.isInstalling());
    EXPECT_EQ(m.content().state, HelperScreenState::awaitingApproval);
    EXPECT_EQ(announced().back(),
              "Waiting for approval. The approval prompt just opened. Approve Velmo's helper, "
              "then come back.");
    // The button's dimming redrew without moving the screen; the new situation moved it.
    EXPECT_EQ(animated, (std::vector<bool>{false, true}));

    // The user approves: the prompt's end refreshes, and the screen is ready.
    machine.registryFake.rawStatus = ServiceRegistry::kEnabled;
    // Ending the prompt run triggers a status refresh, which now reads kEnabled.
    machine.runnerFake.finishNext();
    sched.runPending();
    EXPECT_EQ(m.content().state, HelperScreenState::ready);
    // Approving does not register again.
    EXPECT_EQ(registryCalls("register"), 1);
}

// The prompt follows the real status alone, whatever the preview pretends.
TEST_F(HelperScreen, OnlyTheRealStatusDecidesWhetherTheApprovalOpens) {
    // afterRegister is the real status read after registering, pick is the preview's override and
    // prompts is the expected number of prompt runs.
    struct Case {
        const char* name;
        int afterRegister;
        InstallStatus pick;
        std::size_t prompts;
    };
    for (const auto& c : {
             Case{"real enabled, preview waiting", ServiceRegistry::kEnabled,
                  InstallStatus::requiresApproval(), 0},
             Case{"real waiting, preview enabled", ServiceRegistry::kRequiresApproval,
                  InstallStatus::notRegistered(), 1},
         }) {
        SCOPED_TRACE(c.name);
        // Clears runs and finishes any prompt still pending so an earlier case's prompt cannot end
        // inside this one.
        machine.runnerFake.runs.clear();
        while (machine.runnerFake.pendingCount() > 0) {
            machine.runnerFake.finishNext();
        }
        setStatus(ServiceRegistry::kNotRegistered);
        machine.registryFake.statusAfterRegister = c.afterRegister;
        flow.previewForce = true;
        preview.helperStatusOverride.set(c.pick);
        auto& m = build();
        m.installHelper();
        // One second covers the 400 ms settle pause and the read that follows it.
        sched.advance(1s);
        EXPECT_EQ(machine.runnerFake.runs.size(), c.prompts);
        // What is displayed follows the pick even when the prompt decision did not.
        EXPECT_EQ(m.displayedStatus(), c.pick);
    }
}

// A screen that goes away mid-install takes its install with it: no refresh, no prompt.
TEST_F(HelperScreen, AnInstallStopsWithItsScreen) {
    setStatus(ServiceRegistry::kRequiresApproval);
    machine.registryFake.statusAfterRegister = ServiceRegistry::kRequiresApproval;
    build().installHelper();
    const int reads = registryCalls("status");
    sched.advance(100ms);
    // Destroys the model at 100 ms, before the 400 ms pause ends.
    model.reset();
    sched.advance(1s);
    // No read after the model is gone: the pending refresh did not outlive it.
    EXPECT_EQ(registryCalls("status"), reads);
    EXPECT_TRUE(machine.runnerFake.runs.empty());
}

// Two installs under way: each ends its own wait, and the button comes back after the last.
TEST_F(HelperScreen, EachInstallEndsItsOwnWait) {
    setStatus(ServiceRegistry::kNotRegistered);
    machine.registryFake.statusAfterRegister = ServiceRegistry::kNotRegistered;
    auto& m = build();
    // Installs start at 0 ms and 200 ms, so their 400 ms pauses end at 400 ms and 600 ms.
    m.installHelper();
    sched.advance(200ms);
    m.installHelper();
    EXPECT_EQ(registryCalls("register"), 2);
    sched.advance(200ms);
    // At 400 ms only the first pause has ended, and the wait is already cleared.
    EXPECT_FALSE(m.isInstalling()) << "the first install's end clears the wait";
    EXPECT_FALSE(m.content().primary.dimmed);
    sched.advance(200ms);
    EXPECT_FALSE(m.isInstalling());
}

// "Continue": the permission request goes out before the step moves, and the step moves without
// waiting for the answer, also when there is no notification server to answer.
TEST_F(HelperScreen, ContinueAsksForPermissionAndCompletesTheStepWithoutWaiting) {
    for (auto permission :
         {platform::NotificationPermission::unavailable, platform::NotificationPermission::denied,
          platform::NotificationPermission::granted}) {
        SCOPED_TRACE(static_cast<int>(permission));
        // Removing the stored flag and refreshing puts the step back before done for each
        // permission.
        machine.defaultsFake.remove(core::kHasCompletedOnboardingKey);
        flow.refreshStep();
        // Nudges start on so a refusal can be seen turning them off.
        settings.gentleNudges.set(true);
        machine.notifierFake.permission = permission;
        const int asked = machine.notifierFake.authorizationRequests;
        setStatus(ServiceRegistry::kEnabled);
        auto& m = build();
        std::vector<Step> steps;
        bool pressed = false;
        // Every delivered step is checked against the request count, proving the request went out
        // first.
        auto sub = flow.step.subscribe([&](const Step& s) {
            steps.push_back(s);
            // By the time the step reaches anyone, permission was already asked.
            if (pressed) {
                EXPECT_EQ(machine.notifierFake.authorizationRequests, asked + 1);
            }
        });
        sched.runPending();
        // Drops whatever the subscription delivered before the press, so only steps caused by the
        // press remain.
        steps.clear();

        pressed = true;
        // In the ready state the primary action is finishHelperStep.
        m.perform(m.content().primary.action);
        EXPECT_EQ(machine.notifierFake.authorizationRequests, asked + 1);
        EXPECT_TRUE(
            machine.defaultsFake.boolValue(core::kHasCompletedOnboardingKey).value_or(false));
        // The step is already done when perform returns, before any pending work runs.
        EXPECT_EQ(flow.step.get(), Step::done);
        sched.runPending();
        // The press publishes exactly one step, done.
        EXPECT_EQ(steps, std::vector<Step>{Step::done});
        // Only a refusal turns the nudges off; no server says nothing about the user's wish.
        EXPECT_EQ(settings.gentleNudges.get(),
                  permission != platform::NotificationPermission::denied);
    }
}

// The preview's picks change what is shown and nothing else: no helper call, no prompt, no
// stored value, no step.
TEST_F(HelperScreen, APreviewPickCallsNothing) {
    setStatus(ServiceRegistry::kEnabled);
    flow.previewForce = true;
    flow.refreshStep();
    auto& m = build();
    m.appear();
    sched.runPending();
    // Snapshots of registry calls, stored writes and the step, compared after every pick has been
    // applied.
    const auto calls = machine.registryFake.calls;
    const int writes = machine.defaultsFake.writeCount();
    const Step step = flow.step.get();

    // Applies every status the preview offers, checking each is displayed.
    for (const auto& choice : OnboardingPreview::statusChoices()) {
        preview.helperStatusOverride.set(choice.status);
        sched.runPending();
        EXPECT_EQ(m.displayedStatus(), choice.status);
    }
    // Picking a preview step must not move the real flow step.
    preview.selectedStep.set(Step::done);
    sched.runPending();

    EXPECT_EQ(machine.registryFake.calls, calls);
    EXPECT_TRUE(machine.runnerFake.runs.empty());
    EXPECT_TRUE(machine.desktopFake.revealed.empty());
    EXPECT_EQ(machine.defaultsFake.writeCount(), writes);
    EXPECT_EQ(flow.step.get(), step);
    // The content follows the last pick applied, which lands on bundle-missing.
    EXPECT_EQ(m.content().state, HelperScreenState::bundleMissing);
}

// "Open Applications" shows the installed app, or its folder when the package left none.
TEST_F(HelperScreen, OpenApplicationsShowsTheInstalledAppOrItsFolder) {
    auto& m = build();
    // The installed app exists in the fake files, so the app itself is revealed.
    m.perform(HelperAction::openApplicationsFolder);
    // With the fake files emptied, the second press falls back to the folder.
    files.clear();
    m.perform(HelperAction::openApplicationsFolder);
    EXPECT_EQ(machine.desktopFake.revealed,
              (std::vector<std::string>{"/usr/bin/velmo", "/usr/bin"}));
}

// "Open approval again" asks on every press once the last prompt has ended, even while the
// launch check runs: the user asked.
TEST_F(HelperScreen, OpenApprovalAgainAsksOnEveryPress) {
    setStatus(ServiceRegistry::kRequiresApproval);
    helper.approvalStarted.set(true);
    // A running launch check does not hold back a prompt the user asked for.
    helper.setLaunchCheckRunning(true);
    auto& m = build();
    ASSERT_TRUE(m.content().secondary);
    for (int press = 1; press <= 2; ++press) {
        m.perform(m.content().secondary->action);
        // Each press adds one prompt run: one after the first press, two after the second.
        EXPECT_EQ(machine.runnerFake.runs.size(), static_cast<std::size_t>(press));
        // Ending the dismissed run lets the next press start a new prompt.
        machine.runnerFake.finishNext({true, 126, {}}); // dismissed
        sched.runPending();
        // A dismissed prompt leaves the screen waiting.
        EXPECT_EQ(m.content().state, HelperScreenState::awaitingApproval);
    }
    // "Waiting…" does nothing.
    m.perform(m.content().primary.action);
    // The dimmed "Waiting…" button carries no action, so the run count stays at two.
    EXPECT_EQ(machine.runnerFake.runs.size(), 2u);
}

} // namespace
} // namespace velmo::windows
