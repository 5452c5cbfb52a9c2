/*
 * Tests the nudge notifier over a fake notifier, a fake helper connector, a fake audio probe and a
 * manual scheduler. The Nudges fixture sends log lines into a vector so tests can count exact
 * messages, turns nudges on, marks the helper enabled, and answers every helper request after 100
 * ms with exit 0. The memory nudge works as a threshold detector: it posts when a value crosses up
 * to 0.9, re-arms when a value falls below, and keeps an 1800 s cooldown from the last post. The
 * helper-broken notice waits for onboarding, keeps its own 24 h cooldown as a date in defaults,
 * and stores that date only after the post is accepted. Responses in either category start
 * polishes, reinstalls or approval runs.
 */
#include "shell/NudgeNotifier.h"
#include "core/AppSettings.h"
#include "core/StateKeys.h"
#include "helperclient/HelperManager.h"
#include "platform/fake/FakeAudioProbe.h"
#include "platform/fake/FakeHelperConnector.h"
#include "platform/fake/FakeNotifier.h"
#include "platform/fake/FakeProcessRunner.h"
#include "platform/fake/FakeServiceRegistry.h"
#include "runtime/Log.h"
#include "runtime/ManualScheduler.h"
#include "shell/PolishRoutine.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using velmo::core::AppSettings;
using velmo::helperclient::InstallStatus;
using velmo::platform::NotificationPermission;
using velmo::platform::NotificationResponse;
using velmo::protocol::Operation;
using velmo::runtime::Log;
using velmo::shell::NudgeNotifier;

namespace {

class Nudges : public ::testing::Test {
protected:
    // The sink is installed before anything logs. runPending lets work queued by the two setters
    // finish before the test body runs.
    Nudges() {
        Log::setSink([this](auto, std::string_view, std::string_view m) { logs.emplace_back(m); });
        connector.autoReply = [](const velmo::protocol::Request&) {
            return std::optional<std::pair<velmo::runtime::Duration, velmo::protocol::HelperReply>>(
                {100ms, {0, "ok"}});
        };
        settings.gentleNudges.set(true);
        helper.status.set(InstallStatus::enabled());
        sched.runPending();
    }
    // Advancing 60 s lets pending replies and timers complete before the members are destroyed.
    // The sink is cleared because its lambda captures this.
    ~Nudges() override {
        sched.advance(60s);
        Log::setSink({});
    }

    // Matches whole lines exactly, so each test pins the complete message text.
    int count(const std::string& line) const {
        return static_cast<int>(std::count(logs.begin(), logs.end(), line));
    }
    std::vector<Operation> sentOps() const {
        std::vector<Operation> ops;
        for (const auto& r : connector.sent) {
            ops.push_back(r.operation);
        }
        return ops;
    }
    // Each value is one evaluate call, with no virtual time passing between calls.
    void feed(std::initializer_list<double> values) {
        for (double v : values) {
            nudger.evaluate(v, settings);
        }
    }
    void onboarded() { defaults.set(velmo::core::kHasCompletedOnboardingKey, true); }

    std::vector<std::string> logs;
    velmo::runtime::ManualScheduler sched;
    velmo::runtime::MemoryDefaults defaults;
    AppSettings settings{defaults, sched};
    velmo::platform::FakeHelperConnector connector{sched};
    velmo::platform::FakeServiceRegistry registry;
    velmo::platform::FakeProcessRunner runner{sched};
    // The four-part setup names the program and arguments used for approval. The helper-broken
    // test checks them as /usr/bin/pkexec with "/setup" and "approve".
    velmo::helperclient::HelperManager helper{
        sched, connector, registry, runner, {"/usr/bin/pkexec", "/setup", "/usr/bin/velmo", {}}};
    velmo::platform::FakeAudioProbe audio;
    velmo::platform::FakeNotifier notifier{sched};
    int refreshes = 0;
    velmo::shell::PolishRoutine routine{{helper, audio, [this] { ++refreshes; }}};
    // Declared last, so every dependency exists when it is built. Its constructor already
    // registers the categories that the first test reads without any other call.
    NudgeNotifier nudger{{sched, notifier, helper, settings, routine}};
};

TEST_F(Nudges, CategoriesListTheirActionsInOrder) {
    ASSERT_EQ(notifier.categories.size(), 2u);
    EXPECT_EQ(notifier.categories[0].identifier, "VelmoClearAction");
    EXPECT_EQ(notifier.categories[0].actions,
              (std::vector<velmo::platform::NotificationAction>{{"VelmoClearNow", "Polish Now"}}));
    EXPECT_EQ(notifier.categories[1].identifier, "VelmoHelperBrokenAction");
    EXPECT_EQ(notifier.categories[1].actions, (std::vector<velmo::platform::NotificationAction>{
                                                  {"VelmoReinstallHelper", "Reinstall"},
                                                  {"VelmoOpenLoginItems", "Open Settings"}}));
}

// Trace: 0.91 crosses and posts, while 0.95 and 0.93 stay above and do nothing. 0.5 re-arms. At
// 1799 s, 0.92 crosses but is skipped inside the cooldown, and it leaves the detector above again.
// At 1800 s, 0.5 re-arms and 0.9 posts, so the threshold is inclusive and the cooldown ends at
// exactly 1800 s.
TEST_F(Nudges, OneClimbPostsOnceAndTheNextNeedsAFallAndTheCooldown) {
    feed({0.91, 0.95, 0.93});
    ASSERT_EQ(notifier.posted.size(), 1u);
    const auto& nudge = notifier.posted[0];
    EXPECT_EQ(nudge.title, "Velmo");
    EXPECT_EQ(nudge.body, "Your computer is feeling full. A quick polish should help.");
    EXPECT_EQ(nudge.category, "VelmoClearAction");
    // Each post gets a fresh 36-character identifier; the second post's differs from the first's.
    EXPECT_EQ(nudge.identifier.size(), 36u); // a UUID

    feed({0.5});
    EXPECT_EQ(count("dropped below threshold — armed for next crossing"), 1);
    sched.advance(1799s);
    feed({0.92});
    EXPECT_EQ(notifier.posted.size(), 1u);
    EXPECT_EQ(count("crossed 90% but within cooldown — skipping"), 1);

    // Exactly 1800 seconds after the last nudge, a new climb posts; 0.9 itself counts.
    sched.advance(1s);
    feed({0.5, 0.9});
    EXPECT_EQ(notifier.posted.size(), 2u);
    EXPECT_NE(notifier.posted[1].identifier, notifier.posted[0].identifier);
}

// With nudges off, the sample is not evaluated, so aboveThreshold stays false. With autoClear on,
// a low 0.2 does not re-arm, so the detector keeps reading true.
TEST_F(Nudges, NudgesOffOrAutoPolishLeaveTheDetectorAlone) {
    settings.gentleNudges.set(false);
    feed({0.95});
    EXPECT_TRUE(notifier.posted.empty());
    EXPECT_FALSE(nudger.aboveThreshold());
    // Turned on while the value stays high: the next sample is a crossing.
    settings.gentleNudges.set(true);
    feed({0.95});
    EXPECT_EQ(notifier.posted.size(), 1u);

    settings.autoClear.set(true);
    feed({0.2});
    EXPECT_TRUE(nudger.aboveThreshold());
}

// The fake reports the refusal only after runPending. lastNotified is set whatever the outcome
// was.
TEST_F(Nudges, ARefusedPostIsLoggedAndStillStartsTheCooldown) {
    notifier.postError = "server said no";
    feed({0.95});
    sched.runPending();
    EXPECT_EQ(count("post failed: server said no"), 1);
    EXPECT_TRUE(nudger.lastNotified().has_value());
}

// Before onboarding, the notice is only logged as skipped. After it, the post goes out, but the
// date is stored only once the completion runs. 86399 s later it is still skipped, and at 86400 s
// it posts again.
TEST_F(Nudges, HelperBrokenWaitsForOnboardingAndTheDayLongCooldown) {
    nudger.notifyHelperBroken();
    EXPECT_TRUE(notifier.posted.empty());
    EXPECT_EQ(count("helper-broken notification skipped: onboarding not complete"), 1);

    onboarded();
    // A fixed wall time, so the stored date can be compared exactly.
    const auto start = std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000));
    sched.setWallNow(start);
    nudger.notifyHelperBroken();
    ASSERT_EQ(notifier.posted.size(), 1u);
    const auto& n = notifier.posted[0];
    EXPECT_EQ(n.title, "Velmo needs your attention");
    EXPECT_EQ(n.body, "The background helper isn't responding. Tap Reinstall to fix it, or Open "
                      "Settings to approve Velmo's helper.");
    EXPECT_EQ(n.identifier.rfind("velmo.helperBroken.", 0), 0u);
    EXPECT_EQ(n.category, "VelmoHelperBrokenAction");
    EXPECT_FALSE(defaults.contains(velmo::core::kHelperBrokenLastNotifiedAtKey));
    sched.runPending(); // the server accepted it: only now is the date kept
    EXPECT_EQ(defaults.date(velmo::core::kHelperBrokenLastNotifiedAtKey), start);
    EXPECT_EQ(count("posted helper-broken notification with Open Settings action"), 1);

    sched.setWallNow(start + 86399s);
    nudger.notifyHelperBroken();
    EXPECT_EQ(notifier.posted.size(), 1u);
    EXPECT_EQ(count("helper-broken notification skipped: within 24h cooldown (86399s)"), 1);
    sched.setWallNow(start + 86400s);
    nudger.notifyHelperBroken();
    EXPECT_EQ(notifier.posted.size(), 2u);
}

// A string stored where a date belongs is read as no date, so the post goes out. The refusal is
// logged, and the key still holds no readable date afterwards.
TEST_F(Nudges, ARefusedHelperBrokenPostKeepsNoDateAndAStrangeValueLetsItThrough) {
    onboarded();
    defaults.set(velmo::core::kHelperBrokenLastNotifiedAtKey, std::string("yesterday"));
    notifier.postError = "nope";
    nudger.notifyHelperBroken();
    sched.runPending();
    EXPECT_EQ(notifier.posted.size(), 1u);
    EXPECT_EQ(count("helper-broken notification post failed: nope"), 1);
    EXPECT_FALSE(defaults.date(velmo::core::kHelperBrokenLastNotifiedAtKey).has_value());
}

// Only an explicit denial turns gentleNudges off, in both the settings and the stored defaults.
// Unavailable with an error only logs the error. Each pass resets the setting to true, and
// advance(1ms) lets the fake's answer arrive.
TEST_F(Nudges, OnlyAnExplicitRefusalTurnsTheNudgesOff) {
    struct Case {
        NotificationPermission permission;
        std::optional<std::string> error;
        bool nudgesAfter;
        std::string line;
    };
    const Case cases[] = {
        {NotificationPermission::granted, std::nullopt, true, "auth granted=true"},
        {NotificationPermission::unavailable, "no notification service", true,
         "auth error: no notification service"},
        {NotificationPermission::denied, std::nullopt, false, "auth granted=false"},
    };
    for (const auto& c : cases) {
        settings.gentleNudges.set(true);
        notifier.permission = c.permission;
        notifier.permissionError = c.error;
        nudger.requestAuthorization();
        sched.advance(1ms);
        EXPECT_EQ(settings.gentleNudges.get(), c.nudgesAfter) << c.line;
        EXPECT_EQ(defaults.boolValue("gentleNudges"), c.nudgesAfter) << c.line;
        EXPECT_EQ(count(c.line), 1) << c.line;
    }
}

// The polish action and a click on the body both send a flush and then a purge, and both refresh
// once. The audio probe is asked with a 0.15 sample and a 0.02 threshold.
TEST_F(Nudges, PolishNowAndAClickFlushThenPurgeThenRefresh) {
    for (const char* action : {"VelmoClearNow", "default"}) {
        connector.sent.clear();
        notifier.respond({"id", "VelmoClearAction", action});
        sched.advance(1s);
        EXPECT_EQ(sentOps(), (std::vector<Operation>{Operation::flushDNS, Operation::purgeMemory}))
            << action;
    }
    EXPECT_EQ(refreshes, 2);
    EXPECT_DOUBLE_EQ(audio.lastSampleDuration, 0.15);
    EXPECT_FLOAT_EQ(audio.lastThreshold, 0.02f);
}

// While audio is playing, the purge is skipped but the flush and the refresh still happen. Once
// the helper needs approval, neither the body click nor an unknown action sends anything or
// refreshes.
TEST_F(Nudges, ThePurgeWaitsOutPlayingAudioAndAnUnapprovedHelperDoesNothing) {
    audio.result.playing = true;
    notifier.respond({"id", "VelmoClearAction", "VelmoClearNow"});
    sched.advance(1s);
    EXPECT_EQ(sentOps(), (std::vector<Operation>{Operation::flushDNS}));
    EXPECT_EQ(refreshes, 1);

    connector.sent.clear();
    helper.status.set(InstallStatus::requiresApproval());
    notifier.respond({"id", "VelmoClearAction", "default"});
    notifier.respond({"id", "VelmoClearAction", "something-else"});
    sched.advance(1s);
    EXPECT_TRUE(connector.sent.empty());
    EXPECT_EQ(refreshes, 1);
}

// In the helper-broken category, both the settings action and a body click run the approval
// command once each. finishNext completes that run before the next pass. The reinstall action
// unregisters, registers and then only pings.
TEST_F(Nudges, HelperBrokenActionsReinstallOrAskForApproval) {
    // The user's click asks even while the launch-time check runs.
    helper.setLaunchCheckRunning(true);
    for (const char* action : {"VelmoOpenLoginItems", "default"}) {
        notifier.respond({"velmo.helperBroken.x", "VelmoHelperBrokenAction", action});
        sched.advance(1s);
        ASSERT_EQ(runner.runs.size(), 1u) << action;
        EXPECT_EQ(runner.runs[0].program, "/usr/bin/pkexec");
        EXPECT_EQ(runner.runs[0].arguments, (std::vector<std::string>{"/setup", "approve"}));
        runner.finishNext();
        sched.advance(1s);
        runner.runs.clear();
    }
    // Asking for approval talks to no helper; the reinstall re-registers and then only checks
    // that the helper answers: neither ever polishes.
    EXPECT_TRUE(connector.sent.empty());
    registry.calls.clear();
    notifier.respond({"velmo.helperBroken.x", "VelmoHelperBrokenAction", "VelmoReinstallHelper"});
    sched.advance(60s);
    EXPECT_EQ(count("Forced helper reinstall requested"), 1);
    auto calls = registry.calls;
    // Status queries are dropped because their count is not under test here.
    std::erase(calls, "status");
    EXPECT_EQ(calls, (std::vector<std::string>{"unregister", "register"}));
    EXPECT_EQ(sentOps(), (std::vector<Operation>{Operation::ping}));
}

} // namespace
