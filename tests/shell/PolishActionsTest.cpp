/*
 * Tests PolishActions' automatic and clear-now polishes over a real HelperManager and
 * PolishRoutine, with a fake connector, registry, runner and audio probe, all in virtual time.
 * Every helper request is answered after 50 ms with exit 0. Built groups the objects that read the
 * stored settings when they are made, so build() recreates them after a test has changed defaults.
 * The gate table checks which combinations of switches, pressure level, stamp age, helper status
 * and audio lead to a flush and to a purge.
 */
#include "shell/PolishActions.h"

#include "core/AppSettings.h"
#include "helperclient/HelperManager.h"
#include "monitor/MemorySnapshot.h"
#include "platform/fake/FakeAudioProbe.h"
#include "platform/fake/FakeHelperConnector.h"
#include "platform/fake/FakeProcessRunner.h"
#include "platform/fake/FakeServiceRegistry.h"
#include "runtime/ManualScheduler.h"
#include "runtime/UserDefaults.h"
#include "shell/PolishRoutine.h"

#include <gtest/gtest.h>
#include <memory>

using namespace velmo;
using namespace std::chrono_literals;

namespace {

using Level = monitor::MemoryPressureLevel;

// The polishes without the popover over the real helper client, in virtual time, on a machine
// whose daemon answers every request after 50 ms.
struct AutoPolish : ::testing::Test {
    // What the composition root builds over the machine, reading the stored settings.
    struct Built {
        // The initializers follow the member declaration order, so settings and helper exist
        // before routine and polish take references to them. Alerts are appended to the fixture's
        // vector.
        explicit Built(AutoPolish& m)
            : settings(m.defaults, m.sched), helper(m.sched, m.connector, m.registry, m.runner, {}),
              routine({.helper = helper, .audio = m.audio, .refreshMonitor = [] {}}),
              polish({.scheduler = m.sched,
                      .settings = settings,
                      .helper = helper,
                      .routine = routine,
                      .alert = [&m](const std::string& text) { m.alerts.push_back(text); }}) {}
        core::AppSettings settings;
        helperclient::HelperManager helper;
        shell::PolishRoutine routine;
        shell::PolishActions polish;
    };

    runtime::ManualScheduler sched;
    runtime::MemoryDefaults defaults;
    platform::FakeHelperConnector connector{sched};
    platform::FakeServiceRegistry registry;
    platform::FakeProcessRunner runner{sched};
    platform::FakeAudioProbe audio;
    std::vector<std::string> alerts;
    std::unique_ptr<Built> built;

    void SetUp() override {
        // A fixed wall clock makes every stamp age an exact number of seconds.
        sched.setWallNow(runtime::WallTime(std::chrono::sys_days{std::chrono::year{2025} / 3 / 1}));
        connector.autoReply = [](const protocol::Request&)
            -> std::optional<std::pair<runtime::Duration, protocol::HelperReply>> {
            return std::pair{runtime::Duration(50ms), protocol::HelperReply{0, "ok"}};
        };
        build();
    }

    void build() {
        // Resetting first destroys the old objects before the new ones are made, so the two sets
        // never coexist.
        built.reset();
        built = std::make_unique<Built>(*this);
    }
    // Counts requests of op sent so far. connector.sent builds up across the table's cases, so the
    // test compares against counts taken before each case.
    int sent(protocol::Operation op) const {
        const auto& s = connector.sent;
        return static_cast<int>(
            std::count_if(s.begin(), s.end(), [op](const auto& r) { return r.operation == op; }));
    }
    // Acts on the current Built's helper, so it must be called after each build().
    void enableHelper() { built->helper.status.set(helperclient::InstallStatus::enabled()); }
    monitor::MemorySnapshot sample(Level level) {
        monitor::MemorySnapshot s;
        s.pressureLevel = level;
        return s;
    }
};

// The cases trace the gate. A warning or critical level with either switch on polishes, while
// normal pressure never does. A stamp 299 s old blocks and one 300 s old passes, so the wait is
// inclusive. A stamp 60 s in the future blocks, and text that is not a date counts as no stamp. A
// helper that is not enabled does nothing. Playing sound still allows the flush but skips the
// purge.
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
        auto& d = defaults;
        d.set("autoClear", c.autoClear);
        d.set("autoRefreshOnPressure", c.onPressure);
        // Defaults persist between cases, so the stamp is cleared before each case sets its own.
        d.remove(core::AppSettings::kLastAutoRefreshKey);
        if (c.stampAge) {
            d.setDate(core::AppSettings::kLastAutoRefreshKey,
                      sched.wallNow() - std::chrono::seconds(*c.stampAge));
        }
        if (c.notADate) {
            d.set(core::AppSettings::kLastAutoRefreshKey, std::string("yesterday"));
        }
        audio.result.playing = c.playing;
        build();
        if (c.helperEnabled) {
            enableHelper();
        }
        const int flushes = sent(protocol::Operation::flushDNS);
        const int purges = sent(protocol::Operation::purgeMemory);

        built->polish.onMemorySample(sample(c.level));
        // Five seconds is well past the 50 ms replies to both requests.
        sched.advance(5s);

        EXPECT_EQ(sent(protocol::Operation::flushDNS) - flushes, c.flushes ? 1 : 0);
        EXPECT_EQ(sent(protocol::Operation::purgeMemory) - purges, c.purges ? 1 : 0);
        if (c.flushes) {
            // The stamp is the wall time when the sample was handled, five seconds before now,
            // floored to whole seconds.
            EXPECT_EQ(built->settings.lastAutoRefresh(),
                      std::chrono::floor<std::chrono::seconds>(sched.wallNow() - 5s));
            EXPECT_EQ(audio.lastSampleDuration, 0.15);
            EXPECT_FLOAT_EQ(audio.lastThreshold, 0.02F);
        }
    }
}

// The stamp is set 100 s ahead. At +399 s it is 299 s old, so nothing happens. One second later it
// is 300 s old and a flush goes out, which stamps again. A critical sample one second after that
// is held off.
TEST_F(AutoPolish, AFutureStampHoldsOffUntilFiveMinutesAfterIt) {
    defaults.set("autoRefreshOnPressure", true);
    defaults.setDate(core::AppSettings::kLastAutoRefreshKey, sched.wallNow() + 100s);
    build();
    enableHelper();
    auto& polish = built->polish;

    sched.setWallNow(sched.wallNow() + 399s); // 299 s after the stamp
    polish.onMemorySample(sample(Level::warning));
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

// Ping and version requests are filtered out so that only the polish requests are compared. The
// audio probe is never asked, and no alert is raised.
TEST_F(AutoPolish, ClearNowFlushesThenPurgesWithTheHelperEnabled) {
    enableHelper();
    built->polish.clearNow();
    sched.advance(5s);
    const auto& s = connector.sent;
    std::vector<protocol::Operation> ops;
    for (const auto& r : s) {
        if (r.operation != protocol::Operation::ping &&
            r.operation != protocol::Operation::version) {
            ops.push_back(r.operation);
        }
    }
    EXPECT_EQ(ops, (std::vector{protocol::Operation::flushDNS, protocol::Operation::purgeMemory}));
    EXPECT_EQ(audio.playingQuestions, 0);
    EXPECT_TRUE(alerts.empty());
}

// Each call raises its own alert, with nothing deduplicated, and no flush or purge is ever sent.
TEST_F(AutoPolish, ClearNowWithoutTheHelperAsksForTheAlertEachTimeAndCallsNothing) {
    built->helper.status.set(helperclient::InstallStatus::requiresApproval());
    built->polish.clearNow();
    built->polish.clearNow();
    EXPECT_EQ(alerts,
              std::vector<std::string>(2, "Helper not installed. Open Velmo to finish setup."));
    sched.advance(5s);
    EXPECT_EQ(sent(protocol::Operation::flushDNS), 0);
    EXPECT_EQ(sent(protocol::Operation::purgeMemory), 0);
}

} // namespace
