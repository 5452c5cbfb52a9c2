/*
 * Tests the app's launch on LaunchRig. It checks the order of launch steps read from the journal
 * and the build-change check, and how a dead or answering helper leads to nudges. It also covers
 * how the environment previews onboarding, and how each setting change or monitor publication is
 * applied once. Time moves only through sched.advance and runPending, so every timing asserted is
 * virtual. The fixture mixes the gtest Test with the rig, so each test starts with a fresh folder,
 * scheduler and journal.
 */
#include "app/StatusMenu.h"
#include "core/NotificationNames.h"
#include "tests/app/LaunchRig.h"
#include "tests/support/EventLoop.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace velmo;
using namespace std::chrono_literals;

namespace {

// p is a short alias for the rig's platform.
struct Launch : ::testing::Test, test::LaunchRig {
    test::JournalPlatform& p = platform;

    // The journal's entries in the order given appear in that order.
    void expectInOrder(const std::vector<std::string>& entries) {
        // Starts below any index, so the first entry only has to be found at position 0 or later.
        int last = -1;
        for (const auto& e : entries) {
            const int at = p.indexOf(e);
            EXPECT_GT(at, last) << e;
            // On a failure, last keeps the furthest position already reached. Later entries are
            // then still compared against it and not against the out-of-order one.
            last = std::max(last, at);
        }
    }
};

TEST_F(Launch, StepsRunInTheirOrder) {
    finishOnboarding();
    // Stored edgeGlow and launchAtLogin make their steps run, so they appear in the order.
    p.fake.defaultsFake.set("edgeGlow", true);
    p.fake.defaultsFake.set("launchAtLogin", true);
    launch();
    // Steps scheduled after launch need virtual time to pass.
    sched.advance(1s);

    expectInOrder({"status item shown", "status icon", "memory sampled", "helper status",
                   "notification permission", "hot key grabbed", "edge glow on", "login item on",
                   "popover content", "crash report check"});
    EXPECT_EQ(p.count("onboarding shown"), 0);
    EXPECT_EQ(p.count("crash report check"), 1);
    EXPECT_TRUE(services->monitor().timerRunning());
}

TEST_F(Launch, TheStoredBuildDecidesWhetherTheBuildChanged) {
    struct Case {
        std::optional<std::string> stored;
        bool changed;
    };
    // An absent or empty stored build counts as unchanged. "41" against the current "42" is a
    // change, and "42" itself is not.
    const Case cases[] = {{std::nullopt, false}, {"", false}, {"41", true}, {"42", false}};
    for (const auto& c : cases) {
        if (c.stored) {
            p.fake.defaultsFake.set(core::kLastLaunchedBuildKey, *c.stored);
        } else {
            p.fake.defaultsFake.remove(core::kLastLaunchedBuildKey);
        }
        // Rebuilding each round makes the services read the stored build afresh.
        auto& d = build("42");
        EXPECT_EQ(d.recordBuild(), c.changed) << c.stored.value_or("(absent)");
        // Whatever was stored, the current build is written back.
        EXPECT_EQ(p.fake.defaultsFake.string(core::kLastLaunchedBuildKey), "42");
    }
}

TEST_F(Launch, AHelperDeadTwiceGetsOneForcedRetryAndOneNudge) {
    finishOnboarding();
    // A registered helper makes the launch check on it with pings.
    p.fake.registryFake.rawStatus = platform::ServiceRegistry::kEnabled;
    launch(); // the connector answers nothing: every ping times out
    auto brokenNudges = [&] {
        return std::count_if(p.fake.notifierFake.posted.begin(), p.fake.notifierFake.posted.end(),
                             [](const auto& r) {
                                 return r.category == shell::NudgeNotifier::kHelperBrokenCategoryID;
                             });
    };
    sched.advance(4s); // first ping timed out at 2 s, the retry waits until 5 s
    EXPECT_EQ(brokenNudges(), 0);
    sched.advance(30s);
    // The forced retry also failed, which yields one nudge.
    EXPECT_EQ(brokenNudges(), 1);
    sched.advance(60s);
    // No further nudge follows.
    EXPECT_EQ(brokenNudges(), 1);
}

TEST_F(Launch, AHelperThatAnswersGetsNoNudge) {
    finishOnboarding();
    p.fake.registryFake.rawStatus = platform::ServiceRegistry::kEnabled;
    // Replies after 10 ms virtual: the version request gets "1.2.3", and any other request gets
    // "ok".
    p.fake.connectorFake.autoReply = [](const protocol::Request& r)
        -> std::optional<std::pair<runtime::Duration, protocol::HelperReply>> {
        if (r.operation == protocol::Operation::version) {
            return std::pair{runtime::Duration(10ms), protocol::HelperReply{0, "1.2.3"}};
        }
        return std::pair{runtime::Duration(10ms), protocol::HelperReply{0, "ok"}};
    };
    launch();
    sched.advance(60s);
    EXPECT_EQ(p.count("notification posted"), 0);
}

TEST_F(Launch, OnlyExactlyOnePreviewsOnboarding) {
    finishOnboarding();
    // Only exactly "1" previews; "true", "01" and "" do not, and those leave onboarding finished.
    for (const char* value : {"1", "true", "01", ""}) {
        env["VELMO_PREVIEW_ONBOARDING"] = value;
        launch();
        const bool preview = std::string(value) == "1";
        EXPECT_EQ(services->onboarding().previewForce, preview) << value;
        EXPECT_EQ(services->onboarding().isFinished(), !preview) << value;
        // Same teardown order as build: delegate before services.
        delegate.reset();
        services.reset();
    }
}

TEST_F(Launch, UnfinishedOnboardingAsksNoPermissionAndChecksNoCrashReport) {
    // Without finishOnboarding, both flags are unset.
    launch();
    sched.advance(10s);
    EXPECT_EQ(p.count("notification permission"), 0);
    EXPECT_EQ(p.count("onboarding shown"), 1);
    EXPECT_EQ(p.count("crash report check"), 0);
}

TEST_F(Launch, TheHotKeyIsRegisteredOnceAndANewComboReplacesIt) {
    finishOnboarding();
    launch();
    sched.advance(1s);
    EXPECT_EQ(p.count("hot key grabbed"), 1);

    services->settings().globalHotkeyCombo.set("ctrl+opt+K");
    // The new combo is applied only once the queued change runs.
    sched.runPending();
    EXPECT_EQ(p.count("hot key grabbed"), 2);
    ASSERT_TRUE(p.fake.hotkeyFake.current);
    // The live grab is the latest one.
    EXPECT_EQ(p.fake.hotkeyFake.current, p.fake.hotkeyFake.grabs.back());
}

TEST_F(Launch, EdgeGlowIsEnabledOnceAndFollowsItsSetting) {
    // Onboarding is unfinished here, yet the glow still follows its setting.
    p.fake.defaultsFake.set("edgeGlow", true);
    launch();
    sched.advance(1s);
    EXPECT_EQ(p.count("edge glow on"), 1);

    services->settings().edgeGlow.set(false);
    sched.runPending();
    services->settings().edgeGlow.set(true);
    sched.runPending();
    // Off then on gives one stop and a second enable.
    EXPECT_EQ(p.count("edge glow off"), 1);
    EXPECT_EQ(p.count("edge glow on"), 2);
}

TEST_F(Launch, LaunchAtLoginAppliesEachNewValueOnce) {
    launch();
    services->settings().launchAtLogin.set(true);
    sched.runPending();
    services->settings().launchAtLogin.set(false);
    sched.runPending();
    // The calls hold exactly the two changes, so launching with the stored false made no call.
    EXPECT_EQ(p.fake.loginItemFake.calls, (std::vector<bool>{true, false}));
    EXPECT_FALSE(services->settings().launchAtLogin.get());
}

TEST_F(Launch, APassAtNinetyFivePercentWithNudgesOnPostsOneNudge) {
    finishOnboarding();
    p.fake.defaultsFake.set("gentleNudges", true);
    launch();
    sched.advance(1s);
    auto& m = services->monitor();
    // What a pass publishes, in its order, with the ring last.
    m.memory.set(m.memory.get());
    m.cpu.set(m.cpu.get());
    m.thermal.set(m.thermal.get());
    // The ring crossing 95 percent is what posts the nudge. The second round of samples that
    // follows adds none.
    m.ringProgress.set(0.95);
    sched.runPending();
    m.memory.set(m.memory.get());
    m.cpu.set(m.cpu.get());
    m.thermal.set(m.thermal.get());
    sched.runPending();

    ASSERT_EQ(p.fake.notifierFake.posted.size(), 1u);
    EXPECT_EQ(p.fake.notifierFake.posted[0].category, shell::NudgeNotifier::kCategoryID);
}

TEST_F(Launch, TheDialAndTheNudgeFollowTheRingItself) {
    finishOnboarding();
    p.fake.defaultsFake.set("gentleNudges", true);
    launch();
    sched.advance(1s);
    auto& m = services->monitor();
    const auto& tray = p.fake.statusItemFake;
    // Icon pushes so far, for comparison after the samples and after the ring.
    const auto pushes = tray.icons.size();
    // The samples the ring is worked out from change nothing drawn.
    m.memory.set(m.memory.get());
    m.cpu.set(m.cpu.get());
    m.thermal.set(m.thermal.get());
    sched.runPending();
    EXPECT_EQ(tray.icons.size(), pushes);
    EXPECT_TRUE(p.fake.notifierFake.posted.empty());

    // Only the ring redraws the dial, once, and sets the tooltip to its percentage.
    m.ringProgress.set(0.95);
    sched.runPending();
    EXPECT_EQ(tray.icons.size(), pushes + 1);
    EXPECT_NE(tray.toolTipText.find("95 percent"), std::string::npos) << tray.toolTipText;
    EXPECT_EQ(p.fake.notifierFake.posted.size(), 1u);
}

TEST_F(Launch, BecomingActiveRefreshesTheHelperStatus) {
    launch();
    const int before = p.count("helper status");
    // Stops the test when the running application is not a QGuiApplication.
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    emit app->applicationStateChanged(Qt::ApplicationActive);
    // Only becoming active refreshes, so this pair raises the count by one.
    emit app->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_EQ(p.count("helper status"), before + 1);
}

TEST_F(Launch, ClearNowWithoutTheHelperShowsOneAlertBoxAndCallsNothing) {
    // Built but not launched: no launch steps run.
    build();
    // This status stands for a helper that is not yet usable.
    services->helper().status.set(helperclient::InstallStatus::requiresApproval());
    services->polish().clearNow();
    QMessageBox* alert = services->alertBox().current();
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->isVisible()); // open(), not exec(): we got here with it showing
    EXPECT_EQ(alert->text(), "Helper not installed. Open Velmo to finish setup.");
    EXPECT_EQ(alert->windowTitle(), "Velmo");

    // A second clear reuses the box that is already showing.
    services->polish().clearNow();
    EXPECT_EQ(services->alertBox().current(), alert);
    // Lets any queued work run, to show that neither a flush nor a purge was sent.
    sched.advance(5s);
    for (const auto& r : p.fake.connectorFake.sent) {
        EXPECT_NE(r.operation, protocol::Operation::flushDNS);
        EXPECT_NE(r.operation, protocol::Operation::purgeMemory);
    }
}

} // namespace
