/*
 * Tests IdleAppTracker through an IdleRig that joins a ManualScheduler, an in-memory defaults
 * store and a fake app registry, so the clock, the running apps and whether a window list exists
 * are all set by hand. Each test seeds the registry, builds the tracker with make(), moves the
 * scheduler clock on and then checks idleApps(thresholdMinutes), the activation map or what was
 * saved under defaultsKey. Apps running when the tracker is built start at the current wall time.
 * The cases cover the threshold and its exclusions, fallback dates for apps with no activation,
 * one entry per identifier, debounced saving, loading stored values and pruning.
 */
#include "monitor/IdleAppTracker.h"
#include "platform/fake/FakeRunningAppRegistry.h"
#include "runtime/ManualScheduler.h"

#include "tests/support/RunningApps.h"

#include <gtest/gtest.h>

using namespace velmo;
using namespace std::chrono_literals;
using monitor::IdleAppTracker;
using platform::ActivationPolicy;
using platform::RunningApp;

namespace {

// The display name is the identifier plus " app", which idleApps echoes back; policy defaults to
// regular, so only the accessory case passes it.
RunningApp app(int pid, const std::string& id,
               ActivationPolicy policy = ActivationPolicy::regular) {
    return test::runningApp(pid, id, id + " app", {}, policy);
}

struct IdleRig {
    runtime::ManualScheduler sched;
    runtime::MemoryDefaults defaults;
    // The registry is constructed from sched, which is declared above it and so is built first and
    // destroyed last.
    platform::FakeRunningAppRegistry registry{sched};

    // Each call builds a new tracker over the same scheduler, registry and defaults, so a test can
    // seed apps or stored values before calling it.
    std::unique_ptr<IdleAppTracker> make() {
        return std::make_unique<IdleAppTracker>(sched, registry, defaults);
    }
    // Falls back to an empty dictionary when nothing has been written under defaultsKey, so size
    // checks work before any save.
    runtime::DefaultsDictionary stored() const {
        return defaults.dictionary(IdleAppTracker::defaultsKey)
            .value_or(runtime::DefaultsDictionary{});
    }
};

// Keeps the order of the results, so comparing the vectors also checks the ordering.
std::vector<std::string> ids(const std::vector<monitor::IdleApp>& apps) {
    std::vector<std::string> out;
    for (const auto& a : apps) {
        out.push_back(a.bundleIdentifier);
    }
    return out;
}

} // namespace

// Five apps run at construction and only Old should come out: Recent is activated 2 minutes in,
// Front is frontmost (pid 12), Accessory has the accessory policy and the last one carries this
// application's own identifier.
TEST(IdleAppTracker, ThresholdFrontmostSelfAndPolicy) {
    IdleRig rig;
    rig.registry.apps = {app(10, "org.example.Old"), app(11, "org.example.Recent"),
                         app(12, "org.example.Front"),
                         app(13, "org.example.Accessory", ActivationPolicy::accessory),
                         app(14, platform::ownBundleIdentifier)};
    rig.registry.frontmostPid = 12;
    auto tracker = rig.make();
    const auto start = rig.sched.wallNow();
    rig.sched.advance(2min);
    tracker->recordActivation("org.example.Recent");
    rig.sched.advance(29min);

    // Everything seeded at start is now 31 minutes old; Recent is 29.
    const auto idle = tracker->idleApps(30);
    ASSERT_EQ(ids(idle), std::vector<std::string>{"org.example.Old"});
    EXPECT_EQ(idle[0].pid, 10);
    EXPECT_EQ(idle[0].displayName, "org.example.Old app");
    EXPECT_EQ(idle[0].lastActivated, start);
    // idleFor is in seconds, measured from start: 2 + 29 = 31 minutes, or 1860 s.
    EXPECT_NEAR(idle[0].idleFor, 1860, 1e-6);
    // At 32 minutes even Old, which has been idle for 31, falls under the threshold.
    EXPECT_TRUE(tracker->idleApps(32).empty());
    // At zero both Old (31 min) and Recent (29 min) qualify; the frontmost, accessory and own
    // entries stay excluded, which gives two.
    EXPECT_EQ(ids(tracker->idleApps(-5)).size(), 2u) << "a negative threshold reads as zero";
    // Even the largest threshold must give an empty result, so converting it to seconds is
    // expected not to wrap into a small cutoff.
    EXPECT_TRUE(ids(tracker->idleApps(INT64_MAX)).empty());
}

// The tracker is built before any app runs, so none of the three has an activation. Launched falls
// back to its launch date 2 h ago (7200 s). Fresh, at 10 min, stays under 60. Dateless, with no
// launch date, counts as idle since the distant past and so sorts first.
TEST(IdleAppTracker, LaunchDateOrDistantPastForUnknownAppsLongestFirst) {
    IdleRig rig;
    auto tracker = rig.make(); // nothing running yet: nothing seeded
    auto launched = app(20, "org.example.Launched");
    launched.launchDate = rig.sched.wallNow() - 2h;
    auto dateless = app(21, "org.example.Dateless");
    auto fresh = app(22, "org.example.Fresh");
    fresh.launchDate = rig.sched.wallNow() - 10min;
    rig.registry.apps = {launched, fresh, dateless};
    const auto idle = tracker->idleApps(60);
    EXPECT_EQ(ids(idle),
              (std::vector<std::string>{"org.example.Dateless", "org.example.Launched"}));
    EXPECT_NEAR(idle[1].idleFor, 7200, 1e-6);
}

// Two processes share one identifier; a single entry is expected, taken from pid 30, the first
// listed.
TEST(IdleAppTracker, OneEntryPerApplication) {
    IdleRig rig;
    rig.registry.apps = {app(30, "org.example.Browser"), app(31, "org.example.Browser")};
    auto tracker = rig.make();
    rig.sched.advance(2h);
    const auto idle = tracker->idleApps(60);
    ASSERT_EQ(idle.size(), 1u);
    EXPECT_EQ(idle[0].pid, 30);
}

// Without a window list nothing is ever activated, so time alone would make every app idle.
TEST(IdleAppTracker, NothingIsIdleWithoutAWindowList) {
    IdleRig rig;
    rig.registry.windowList = false;
    auto launched = app(35, "org.example.Launched");
    launched.launchDate = rig.sched.wallNow() - 5h;
    rig.registry.apps = {app(34, "org.example.Seeded"), launched};
    auto tracker = rig.make();
    rig.sched.advance(3h);
    EXPECT_TRUE(tracker->idleApps(60).empty());
    // The tracker is not rebuilt, so the window-list check happens on each call: both apps were
    // seeded at construction and are now 3 h idle, past 60 minutes.
    rig.registry.windowList = true;
    EXPECT_EQ(tracker->idleApps(60).size(), 2u);
}

// The activated and launched events record A and B; terminated and processExited add nothing,
// which leaves a map of two.
TEST(IdleAppTracker, EventsRecordActivationsAndSavesAreDebounced) {
    IdleRig rig;
    auto tracker = rig.make();
    EXPECT_FALSE(tracker->savePending()) << "nothing new seeded, nothing to write";
    rig.registry.fire(platform::AppEventKind::activated, app(40, "org.example.A"));
    rig.sched.advance(20s);
    rig.registry.fire(platform::AppEventKind::launched, app(41, "org.example.B"));
    rig.registry.fire(platform::AppEventKind::terminated, app(42, "org.example.Gone"));
    rig.registry.fire(platform::AppEventKind::processExited, app(43, "org.example.Child"));
    // Runs what the fired events queued before the map is inspected.
    rig.sched.runPending();
    EXPECT_EQ(tracker->activationMap().size(), 2u);
    EXPECT_EQ(rig.defaults.writeCount(), 0);
    // The save is due 30 s after the last event (B, fired at 20 s), not after the first: 29 s
    // later there is still no write, and at 30 s there is exactly one.
    rig.sched.advance(29s);
    EXPECT_EQ(rig.defaults.writeCount(), 0) << "the burst moved the write on";
    rig.sched.advance(1s);
    EXPECT_EQ(rig.defaults.writeCount(), 1);
    const auto stored = rig.stored();
    ASSERT_EQ(stored.size(), 2u);
    // Entries are written back as DefaultsDate values.
    EXPECT_NE(stored.at("org.example.A").as<runtime::DefaultsDate>(), nullptr);
}

// Dates, integer seconds and floating seconds load; the text value and the out-of-range 1e300 are
// dropped, which leaves three entries.
TEST(IdleAppTracker, LoadsDatesAndSecondsAndWritesDatesBack) {
    IdleRig rig;
    runtime::DefaultsDictionary stored;
    stored["org.example.Date"] = runtime::DefaultsDate(std::chrono::seconds(1'700'000'000));
    stored["org.example.Whole"] = std::int64_t{1'600'000'000};
    stored["org.example.Real"] = 1'650'000'000.5;
    stored["org.example.Text"] = "yesterday";
    stored["org.example.Huge"] = 1e300;
    rig.defaults.set(IdleAppTracker::defaultsKey, stored);
    {
        auto tracker = rig.make();
        const auto& map = tracker->activationMap();
        ASSERT_EQ(map.size(), 3u);
        EXPECT_EQ(map.at("org.example.Whole"),
                  runtime::WallTime(std::chrono::seconds(1'600'000'000)));
        // The new activation raises the map to four, and destroying the tracker still flushes it.
        tracker->recordActivation("org.example.New");
        // Destroyed before the debounce runs out: the pending write still happens.
    }
    const auto written = rig.stored();
    ASSERT_EQ(written.size(), 4u);
    EXPECT_EQ(*written.at("org.example.Whole").as<runtime::DefaultsDate>(),
              runtime::DefaultsDate(std::chrono::seconds(1'600'000'000)));
    // The fractional value is written back equal to the whole-second date, so the half second is
    // dropped.
    EXPECT_EQ(*written.at("org.example.Real").as<runtime::DefaultsDate>(),
              runtime::DefaultsDate(std::chrono::seconds(1'650'000'000)));
}

// Two hundred stored entries, one second apart, so app.0 is the oldest; adding app.new keeps the
// map at 200 by dropping app.0.
TEST(IdleAppTracker, PruningDropsTheOldest) {
    IdleRig rig;
    runtime::DefaultsDictionary stored;
    for (int i = 0; i < 200; ++i) {
        stored["app." + std::to_string(i)] =
            runtime::DefaultsDate(std::chrono::seconds(1'700'000'000 + i));
    }
    rig.defaults.set(IdleAppTracker::defaultsKey, stored);
    auto tracker = rig.make();
    EXPECT_EQ(tracker->activationMap().size(), 200u);
    tracker->recordActivation("app.new");
    EXPECT_EQ(tracker->activationMap().size(), 200u);
    EXPECT_EQ(tracker->activationMap().count("app.0"), 0u);
    EXPECT_EQ(tracker->activationMap().count("app.1"), 1u);
    EXPECT_EQ(tracker->activationMap().count("app.new"), 1u);
}
