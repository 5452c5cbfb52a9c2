/*
 * Builds the rows' test context: a fixed wall clock, action callbacks that append text requests to
 * `calls`, and item factories. `item` fills every field the views show. `heavy`, `leftover` and
 * `paused` each start from `item` and change only the fields that mark their case, so tests
 * compare each variant against the same baseline.
 */
#include "tests/startup/views/StartupViewsFixture.h"

namespace velmo::startup::testing {

runtime::WallTime fixtureNow() {
    return runtime::WallTime(std::chrono::seconds(1'741'064'767));
}

// Sets the scheduler's wall clock to the same instant `fixtureNow` returns, so item ages come out
// identical on every run.
StartupViewsFixture::StartupViewsFixture() {
    sched.setWallNow(fixtureNow());
}

// The callbacks capture `this`, so the context must not outlive the fixture. Each call appends one
// line, which keeps request order; disabling "a" and then removing it gives "disable a", "remove
// a".
StartupRowActions StartupViewsFixture::recordingActions() {
    return {
        [this](const StartupItem& i) { calls.push_back("remove " + i.id); },
        [this](const StartupItem& i, bool enabled) {
            calls.push_back((enabled ? "enable " : "disable ") + i.id);
        },
        [this](const StartupItem& i) { calls.push_back("quit " + i.id); },
    };
}

StartupItem StartupViewsFixture::item(const std::string& id) {
    StartupItem i;
    i.id = id;
    i.bundleID = id;
    i.displayName = id;
    i.description = "Stays ready in the background so messages come through right away.";
    i.plistURL = "/home/u/.config/autostart/" + id + ".desktop";
    i.isUserWritable = true;
    i.installerName = "Acme";
    // First seen 72 hours before the fixed now.
    i.firstSeenAt = fixtureNow() - std::chrono::hours(24 * 3);
    return i;
}

StartupItem StartupViewsFixture::heavy(const std::string& id) {
    StartupItem i = item(id);
    i.footprint = StartupItem::Footprint::heavy;
    i.isRunning = true;
    i.cpuPercent = 12;
    i.memoryMB = 620;
    i.runningAppBundleID = id;
    return i;
}

StartupItem StartupViewsFixture::leftover(const std::string& id) {
    StartupItem i = item(id);
    i.isLeftover = true;
    i.description = "Checks for updates quietly in the background.";
    return i;
}

StartupItem StartupViewsFixture::paused(const std::string& id) {
    StartupItem i = item(id);
    i.isEnabled = false;
    return i;
}

} // namespace velmo::startup::testing
