/*
 * Runs one Polish end to end on the steady clock. The popover model drives the real helper client,
 * which reaches a live daemon core over a Unix socket; that daemon's tools are faked. The fixture
 * queues two memory readings, sets the ring to 0.7 and builds the model. It then watches the
 * model's state for the first post-clear sentence and percentage and the moment releasing ends,
 * and it timestamps close-popover notifications. Tests wait on the real loop with timeouts instead
 * of advancing virtual time.
 */
#include "core/AppSettings.h"
#include "core/ClearState.h"
#include "core/StateKeys.h"
#include "helperclient/HelperManager.h"
#include "platform/fake/FakeAudioProbe.h"
#include "platform/fake/FakeHaptics.h"
#include "platform/fake/FakeProcessRunner.h"
#include "platform/fake/FakeRunningAppRegistry.h"
#include "platform/fake/FakeServiceRegistry.h"
#include "platform/linux/UnixSocketConnector.h"
#include "popover/PopoverModel.h"
#include "runtime/NotificationCenter.h"
#include "runtime/UserDefaults.h"
#include "shell/AppQuitter.h"
#include "shell/PolishRoutine.h"
#include "tests/helper/LiveDaemonCore.h"
#include "tests/popover/FakePopoverMonitor.h"
#include "tests/popover/PolishFakes.h"
#include "tests/support/CountingScheduler.h"
#include "tests/support/EventLoop.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// One Polish on the real clock, through the app's real helper client, over a socket, to the
// daemon's own server core (its tools faked, its drop_caches a temporary file).
class PolishIntegration : public ::testing::Test {
protected:
    void SetUp() override {
        // A DNS cache to flush: the tool is there and its daemon runs.
        const auto resolvectl = daemon.folders.dir.write("tools/resolvectl", "#!/bin/sh\n");
        // Owner-only permissions that include execute, so the script counts as a runnable tool.
        fs::permissions(resolvectl, fs::perms::owner_all);
        fs::create_directories(daemon.folders.dir.file("run/resolve"));

        helper->status.set(velmo::helperclient::InstallStatus::enabled());
        // Marks the launch ceremony as already shown, so appear() sets the ring at once instead of
        // filling it.
        defaults.set(velmo::core::kHasShownLaunchCeremonyKey, true);
        memory.push(16'000'000'000, 8'000'000'000);  // used 8 GB before
        // Used memory falls from 16 − 8 = 8 GB to 16 − 10 = 6 GB, and (8 − 6) / 8 gives the 25
        // checked later.
        memory.push(16'000'000'000, 10'000'000'000); // and 6 GB after: 25 %
        monitor.ringProgress().set(0.7);
        model = std::make_unique<velmo::popover::PopoverModel>(
            velmo::popover::PopoverModel::Dependencies{
                sched, notifications, clock, monitor, *helper, settings, *clearState, apps, quitter,
                settingsWindow, routine, haptics, celebration, memory});
        // Keeps only the first sentence and its percentage. endedAt is stamped on the first pass
        // where releasing is off after it has been on, so a pass before the run starts doesn't
        // count as its end.
        watch = model->observe([this] {
            const auto& s = model->state();
            if (s.postClearSentence() && !sentence) {
                sentence = s.postClearSentence();
                percentage = s.postClearPercentage();
            }
            if (s.isReleasing()) {
                started = true;
            } else if (started && !endedAt) {
                endedAt = Clock::now();
            }
        });
        // Each close notification adds one timestamp, so a second close would show up in the size
        // check.
        closes = notifications.observe(velmo::core::kVelmoClosePopover, [this](const std::any&) {
            closedAt.push_back(Clock::now());
        });
        model->appear();
        // What the appearance handed to the loop has run.
        ASSERT_TRUE(velmo::test::waitUntil([this] { return sched.idle(); }));
    }

    void TearDown() override {
        // The model first, then the calm's ceremony and the client, whose sleeps and calls still
        // out end early; their coroutines finish on the loop before anything they lean on goes.
        watch.reset();
        // Reset order follows the declaration order needed by the loop: the model goes before the
        // clearState and helper it holds references to.
        model.reset();
        clearState.reset();
        helper.reset();
        EXPECT_TRUE(velmo::test::waitUntil([this] { return sched.idle(); }));
        daemon.stop();
    }

    velmo::helper::test::LiveDaemonCore daemon;
    velmo::test::CountingScheduler sched;
    velmo::platform::UnixSocketConnector connector{sched, daemon.socketPath, ::geteuid()};
    velmo::platform::FakeServiceRegistry registry;
    velmo::platform::FakeProcessRunner runner{sched};
    std::unique_ptr<velmo::helperclient::HelperManager> helper =
        std::make_unique<velmo::helperclient::HelperManager>(
            sched, connector, registry, runner, velmo::helperclient::HelperManagerOptions{});
    velmo::runtime::NotificationCenter notifications{sched};
    velmo::runtime::MemoryDefaults defaults;
    velmo::core::AppSettings settings{defaults, sched};
    std::unique_ptr<velmo::core::ClearState> clearState =
        std::make_unique<velmo::core::ClearState>(sched);
    velmo::design::AnimationClock clock{sched};
    velmo::test::FakePopoverMonitor monitor{sched};
    velmo::platform::FakeAudioProbe audio; // silent
    // The routine's refresh hook refreshes the monitor, which is what monitor.refreshes counts at
    // the end of the run.
    velmo::shell::PolishRoutine routine{{*helper, audio, [this] { monitor.refresh(); }}};
    velmo::platform::FakeHaptics haptics;
    velmo::test::RecordingCelebration celebration;
    velmo::platform::FakeRunningAppRegistry apps{sched};
    velmo::shell::AppQuitter quitter{apps};
    velmo::test::ScriptedMemory memory;
    velmo::test::RecordingSettingsWindow settingsWindow;
    std::unique_ptr<velmo::popover::PopoverModel> model;
    velmo::runtime::Subscription watch;
    velmo::runtime::Subscription closes;

    std::optional<std::string> sentence;
    std::optional<int> percentage;
    bool started = false;
    std::optional<Clock::time_point> endedAt;
    std::vector<Clock::time_point> closedAt;
};

} // namespace

TEST_F(PolishIntegration, OnePolishFlushesPurgesAndSaysSo) {
    const auto tapped = Clock::now();
    model->tapRing();
    // Exact times belong to the virtual-time table; here the run only has to end, in time.
    ASSERT_TRUE(velmo::test::waitUntil([&] { return endedAt.has_value(); }, 30'000));

    EXPECT_EQ(velmo::test::readAll(daemon.folders.dropCaches), "3");
    const auto calls = daemon.tools.calls();
    // Counts calls matching both the tool path and the exact argument list.
    const auto count = [&](const std::string& path, std::vector<std::string> args) {
        return std::count(calls.begin(), calls.end(),
                          velmo::helper::test::FakeToolRunner::Call{path, std::move(args)});
    };
    EXPECT_EQ(count("/fake/sync", {}), 1);
    // The flush ran the resolvectl script set up in SetUp, with the single argument flush-caches.
    EXPECT_EQ(count(daemon.folders.dir.file("tools/resolvectl"), {"flush-caches"}), 1);

    EXPECT_EQ(sentence, "Now, your computer has room to breathe.");
    EXPECT_EQ(percentage, 25);
    ASSERT_EQ(closedAt.size(), 1u);
    // The popover closes no sooner than 5650 ms after the tap on the real clock.
    EXPECT_GE(closedAt[0] - tapped, 5650ms);
    EXPECT_LT(*endedAt - tapped, 30s);
    // The routine's refresh hook ran exactly once for the whole run.
    EXPECT_EQ(monitor.refreshes.size(), 1u);
}

TEST_F(PolishIntegration, ACoreThatRefusesTheCallerLeavesTheHelperUnreachable) {
    // With no group members, this caller is refused, and the client reports the helper as
    // unreachable.
    daemon.peers.members.clear(); // not in the group: the daemon closes the connection unanswered
    model->tapRing();
    ASSERT_TRUE(velmo::test::waitUntil([&] { return sentence.has_value(); }, 10'000));
    EXPECT_EQ(sentence, "A gentle tidy. Couldn't reach the helper for a full polish.");
    // No percentage accompanies the fallback sentence.
    EXPECT_EQ(percentage, std::nullopt);
    EXPECT_TRUE(model->showsHelperSettingsLink());
    // drop_caches stays empty because the purge never reached the daemon.
    EXPECT_EQ(std::string(velmo::test::readAll(daemon.folders.dropCaches)), "");
}
