/*
 * Tests that drive the memory-pressure polish and the quit path through the launch rig's fake
 * platform. Each polish check sends a memory sample or a clear request, advances the scheduler,
 * and counts the flush and purge requests the fake helper connector recorded. The fixture pins the
 * wall clock and has every helper request answered with success, so results depend only on the
 * settings, the stored stamp, the helper's status and the audio probe. The termination tests fork
 * real stopped processes, track them as suspended, and check that ending by the menu or by SIGTERM
 * continues each one and quits once.
 */
#include "app/StatusMenu.h"
#include "app/TerminationSignals.h"
#include "tests/app/LaunchRig.h"
#include "tests/support/EventLoop.h"

#include <QMessageBox>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace velmo;
using namespace std::chrono_literals;

namespace {

using Level = monitor::MemoryPressureLevel;

// Combines the gtest fixture with the launch rig, whose sched, platform, services, build(),
// launch() and quits the tests use directly.
struct AutoPolish : ::testing::Test, test::LaunchRig {
    void SetUp() override {
        // A fixed wall date, so stamps written as sched.wallNow() minus an age are reproducible.
        sched.setWallNow(runtime::WallTime(std::chrono::sys_days{std::chrono::year{2025} / 3 / 1}));
        // Every helper request gets reply code 0 and "ok" after 50 ms of scheduler time, well
        // inside the one- and five-second advances the tests make.
        platform.fake.connectorFake.autoReply = [](const protocol::Request&)
            -> std::optional<std::pair<runtime::Duration, protocol::HelperReply>> {
            return std::pair{runtime::Duration(50ms), protocol::HelperReply{0, "ok"}};
        };
        build();
    }

    // Counts all requests of one operation in the connector's log. The log is not cleared by
    // build(), so the table test counts before and after each sample and compares the difference.
    int sent(protocol::Operation op) const {
        const auto& s = platform.fake.connectorFake.sent;
        return static_cast<int>(
            std::count_if(s.begin(), s.end(), [op](const auto& r) { return r.operation == op; }));
    }
    // Sets the status on the helper service directly, without going through the service registry.
    void enableHelper() { services->helper().status.set(helperclient::InstallStatus::enabled()); }
    // A snapshot with only the pressure level set; every other field keeps its default.
    monitor::MemorySnapshot sample(Level level) {
        monitor::MemorySnapshot s;
        s.pressureLevel = level;
        return s;
    }
};

TEST_F(AutoPolish, TheGateOverSettingsLevelStampStatusAndSound) {
    struct Case {
        const char* name;
        bool autoClear;
        bool onPressure;
        Level level;
        // Seconds from the stamp to now; nullopt: no stamp; a string stored when notADate.
        std::optional<int> stampAge;
        bool notADate;
        bool helperEnabled;
        bool playing;
        bool flushes;
        bool purges;
    };
    // The boundaries these rows pin: a stamp 299 s old blocks and one 300 s old allows, so the
    // wait is at least five minutes inclusive; a future stamp blocks; an unreadable stamp counts
    // as none; a playing sound still flushes but skips the purge.
    const Case cases[] = {
        {"both settings off", false, false, Level::critical, std::nullopt, false, true, false,
         false, false},
        {"normal pressure", true, true, Level::normal, std::nullopt, false, true, false, false,
         false},
        {"autoClear, warning", true, false, Level::warning, std::nullopt, false, true, false, true,
         true},
        {"onPressure, critical", false, true, Level::critical, std::nullopt, false, true, false,
         true, true},
        {"stamp 299 s ago", false, true, Level::warning, 299, false, true, false, false, false},
        {"stamp 300 s ago", false, true, Level::warning, 300, false, true, false, true, true},
        {"stamp in the future", false, true, Level::warning, -60, false, true, false, false, false},
        {"stamp not a date", false, true, Level::warning, std::nullopt, true, true, false, true,
         true},
        {"helper not enabled", false, true, Level::warning, std::nullopt, false, false, false,
         false, false},
        {"sound playing", false, true, Level::warning, std::nullopt, false, true, true, true,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& d = platform.fake.defaultsFake;
        d.set("autoClear", c.autoClear);
        d.set("autoRefreshOnPressure", c.onPressure);
        // Cleared every case, so a stamp written by an earlier case's flush cannot hold this one
        // off.
        d.remove(core::AppSettings::kLastAutoRefreshKey);
        if (c.stampAge) {
            d.setDate(core::AppSettings::kLastAutoRefreshKey,
                      sched.wallNow() - std::chrono::seconds(*c.stampAge));
        }
        if (c.notADate) {
            // A string under the date key; the "stamp not a date" row expects a flush, so the gate
            // treats it as no stamp.
            d.set(core::AppSettings::kLastAutoRefreshKey, std::string("yesterday"));
        }
        platform.fake.audioFake.result.playing = c.playing;
        // Rebuilt each case so the new settings and audio result are read from scratch.
        build();
        if (c.helperEnabled) {
            enableHelper();
        }
        const int flushes = sent(protocol::Operation::flushDNS);
        const int purges = sent(protocol::Operation::purgeMemory);

        services->polish().onMemorySample(sample(c.level));
        // Five seconds covers the 50 ms helper replies and the purge that follows the flush.
        sched.advance(5s);

        EXPECT_EQ(sent(protocol::Operation::flushDNS) - flushes, c.flushes ? 1 : 0);
        EXPECT_EQ(sent(protocol::Operation::purgeMemory) - purges, c.purges ? 1 : 0);
        if (c.flushes) {
            // The stamp is taken at the sample, five seconds before now, in whole seconds.
            EXPECT_EQ(services->settings().lastAutoRefresh(),
                      std::chrono::floor<std::chrono::seconds>(sched.wallNow() - 5s));
            // The audio probe is asked with a 0.15 s sample and a 0.02 threshold.
            EXPECT_EQ(platform.fake.audioFake.lastSampleDuration, 0.15);
            EXPECT_FLOAT_EQ(platform.fake.audioFake.lastThreshold, 0.02F);
        }
    }
}

TEST_F(AutoPolish, AFutureStampHoldsOffUntilFiveMinutesAfterIt) {
    platform.fake.defaultsFake.set("autoRefreshOnPressure", true);
    // Stamp at now + 100 s; the jump of 399 s below lands 299 s after it.
    platform.fake.defaultsFake.setDate(core::AppSettings::kLastAutoRefreshKey,
                                       sched.wallNow() + 100s);
    build();
    enableHelper();
    auto& polish = services->polish();

    sched.setWallNow(sched.wallNow() + 399s); // 299 s after the stamp
    polish.onMemorySample(sample(Level::warning));
    // Advancing also moves the wall clock, so this one second makes the next sample exactly 300 s
    // after the stamp.
    sched.advance(1s);
    EXPECT_EQ(sent(protocol::Operation::flushDNS), 0);

    polish.onMemorySample(sample(Level::warning)); // now 300 s after it
    sched.advance(1s);
    EXPECT_EQ(sent(protocol::Operation::flushDNS), 1);
    // Stamped: the next warning within five minutes does nothing.
    polish.onMemorySample(sample(Level::critical));
    sched.advance(1s);
    EXPECT_EQ(sent(protocol::Operation::flushDNS), 1);
}

TEST_F(AutoPolish, ClearNowFlushesThenPurgesWithTheHelperEnabled) {
    enableHelper();
    services->polish().clearNow();
    sched.advance(5s);
    const auto& s = platform.fake.connectorFake.sent;
    std::vector<protocol::Operation> ops;
    for (const auto& r : s) {
        // Ping and version requests are left out, so only the ordered flush and purge remain.
        if (r.operation != protocol::Operation::ping &&
            r.operation != protocol::Operation::version) {
            ops.push_back(r.operation);
        }
    }
    EXPECT_EQ(ops, (std::vector{protocol::Operation::flushDNS, protocol::Operation::purgeMemory}));
    // A manual clear does not ask the audio probe whether sound is playing.
    EXPECT_EQ(platform.fake.audioFake.playingQuestions, 0);
    EXPECT_EQ(services->alertBox().current(), nullptr);
}

TEST_F(AutoPolish, ClearNowWithoutTheHelperShowsOneAlertAndCallsNothing) {
    services->helper().status.set(helperclient::InstallStatus::requiresApproval());
    services->polish().clearNow();
    QMessageBox* alert = services->alertBox().current();
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->isVisible()); // open(), not exec(): we got here with it showing
    EXPECT_EQ(alert->text(), "Helper not installed. Open Velmo to finish setup.");
    EXPECT_EQ(alert->windowTitle(), "Velmo");

    // A second request while the alert is up reuses it rather than opening another.
    services->polish().clearNow();
    EXPECT_EQ(services->alertBox().current(), alert);
    sched.advance(5s);
    EXPECT_EQ(sent(protocol::Operation::flushDNS), 0);
    EXPECT_EQ(sent(protocol::Operation::purgeMemory), 0);
}

// Two stopped children the app tracks as suspended; each is reaped when the test ends.
struct StoppedChildren {
    std::vector<pid_t> pids;
    // Each child waits in pause() forever. The parent stops it and waits with WUNTRACED until the
    // stop is reported, so the child is already stopped when the test tracks it.
    StoppedChildren() {
        for (int i = 0; i < 2; ++i) {
            const pid_t pid = ::fork();
            // pause() returns after any caught signal, hence the loop.
            if (pid == 0) {
                for (;;) {
                    ::pause();
                }
            }
            ::kill(pid, SIGSTOP);
            int status = 0;
            ::waitpid(pid, &status, WUNTRACED);
            pids.push_back(pid);
        }
    }
    // Killed and then reaped, so no zombie outlives the test.
    ~StoppedChildren() {
        for (const pid_t pid : pids) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    // True once the child reported that it was continued.
    static bool continued(pid_t pid) {
        int status = 0;
        // WNOHANG returns at once; the result is true only if this pid reported a continue.
        return ::waitpid(pid, &status, WCONTINUED | WNOHANG) == pid && WIFCONTINUED(status);
    }
};

// A separate suite name on the same fixture.
struct Termination : AutoPolish {};

TEST_F(Termination, QuitResumesBothSuspendedAppsThenEnds) {
    StoppedChildren children;
    auto& d = launch();
    for (const pid_t pid : children.pids) {
        services->suspendedApps().track(pid, {"org.example.App", "App", sched.wallNow()});
    }
    const auto menu = d.statusMenu();
    const auto quit = std::find_if(menu.begin(), menu.end(),
                                   [](const auto& i) { return i.title == "Quit Velmo"; });
    ASSERT_NE(quit, menu.end());
    EXPECT_EQ(quit->shortcut, "Ctrl+Q");
    quit->action();
    quit->action(); // a second request while ending adds nothing

    // quits counts the rig's quit calls; the repeated action above must not add one.
    EXPECT_EQ(quits, 1);
    for (const pid_t pid : children.pids) {
        EXPECT_TRUE(StoppedChildren::continued(pid)) << pid;
    }
    EXPECT_TRUE(services->suspendedApps().suspendedPIDs.get().empty());
    // The memory monitor's timer is stopped as part of ending.
    EXPECT_FALSE(services->monitor().timerRunning());
}

TEST_F(Termination, SigtermTakesTheSameRoad) {
    StoppedChildren children;
    auto& d = launch();
    for (const pid_t pid : children.pids) {
        services->suspendedApps().track(pid, {"org.example.App", "App", sched.wallNow()});
    }
    // The signal watcher calls the same requestTermination the menu path ends in.
    app::TerminationSignals watch([&d] { d.requestTermination(); });
    ASSERT_TRUE(watch.installed());
    ::raise(SIGTERM);
    // The signal is handled asynchronously, so the event loop runs until the quit lands.
    ASSERT_TRUE(test::waitUntil([this] { return quits > 0; }));
    EXPECT_EQ(quits, 1);
    for (const pid_t pid : children.pids) {
        EXPECT_TRUE(StoppedChildren::continued(pid)) << pid;
    }
}

} // namespace
