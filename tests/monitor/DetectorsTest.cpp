#include "monitor/IdleAppTracker.h"
#include "monitor/LeakyAppDetector.h"
#include "monitor/OrphanHelperDetector.h"
#include "platform/fake/FakeInstalledApps.h"
#include "platform/fake/FakeRunningAppRegistry.h"
#include "platform/fake/FakeSources.h"
#include "runtime/ManualScheduler.h"

#include <gtest/gtest.h>

using namespace velmo;
using namespace std::chrono_literals;
using monitor::IdleAppTracker;
using monitor::ProcessSnapshot;
using platform::ActivationPolicy;
using platform::RunningApp;

namespace {

RunningApp app(int pid, std::string id, ActivationPolicy policy = ActivationPolicy::regular) {
    RunningApp a;
    a.pid = pid;
    a.bundleIdentifier = std::move(id);
    a.localizedName = a.bundleIdentifier + " app";
    a.activationPolicy = policy;
    return a;
}

struct IdleRig {
    runtime::ManualScheduler sched;
    runtime::MemoryDefaults defaults;
    platform::FakeRunningAppRegistry registry{sched};

    std::unique_ptr<IdleAppTracker> make() {
        return std::make_unique<IdleAppTracker>(sched, registry, defaults);
    }
    runtime::DefaultsDictionary stored() const {
        return defaults.dictionary(IdleAppTracker::defaultsKey)
            .value_or(runtime::DefaultsDictionary{});
    }
};

std::vector<std::string> ids(const std::vector<monitor::IdleApp>& apps) {
    std::vector<std::string> out;
    for (const auto& a : apps) {
        out.push_back(a.bundleIdentifier);
    }
    return out;
}

} // namespace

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
    EXPECT_NEAR(idle[0].idleFor, 1860, 1e-6);
    EXPECT_TRUE(tracker->idleApps(32).empty());
    EXPECT_EQ(ids(tracker->idleApps(-5)).size(), 2u) << "a negative threshold reads as zero";
    EXPECT_TRUE(ids(tracker->idleApps(INT64_MAX)).empty());
}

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
    rig.registry.windowList = true;
    EXPECT_EQ(tracker->idleApps(60).size(), 2u);
}

TEST(IdleAppTracker, EventsRecordActivationsAndSavesAreDebounced) {
    IdleRig rig;
    auto tracker = rig.make();
    EXPECT_FALSE(tracker->savePending()) << "nothing new seeded, nothing to write";
    rig.registry.fire(platform::AppEventKind::activated, app(40, "org.example.A"));
    rig.sched.advance(20s);
    rig.registry.fire(platform::AppEventKind::launched, app(41, "org.example.B"));
    rig.registry.fire(platform::AppEventKind::terminated, app(42, "org.example.Gone"));
    rig.registry.fire(platform::AppEventKind::processExited, app(43, "org.example.Child"));
    rig.sched.runPending();
    EXPECT_EQ(tracker->activationMap().size(), 2u);
    EXPECT_EQ(rig.defaults.writeCount(), 0);
    rig.sched.advance(29s);
    EXPECT_EQ(rig.defaults.writeCount(), 0) << "the burst moved the write on";
    rig.sched.advance(1s);
    EXPECT_EQ(rig.defaults.writeCount(), 1);
    const auto stored = rig.stored();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_NE(stored.at("org.example.A").as<runtime::DefaultsDate>(), nullptr);
}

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
        tracker->recordActivation("org.example.New");
        // Destroyed before the debounce runs out: the pending write still happens.
    }
    const auto written = rig.stored();
    ASSERT_EQ(written.size(), 4u);
    EXPECT_EQ(*written.at("org.example.Whole").as<runtime::DefaultsDate>(),
              runtime::DefaultsDate(std::chrono::seconds(1'600'000'000)));
    EXPECT_EQ(*written.at("org.example.Real").as<runtime::DefaultsDate>(),
              runtime::DefaultsDate(std::chrono::seconds(1'650'000'000)));
}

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

namespace {

ProcessSnapshot process(int pid, std::uint64_t resident, double uptime,
                        std::optional<ActivationPolicy> policy,
                        std::optional<std::string> bundle = std::nullopt) {
    ProcessSnapshot p;
    p.id = pid;
    p.parentPID = 1;
    p.name = "proc" + std::to_string(pid);
    p.displayName = p.name;
    p.residentBytes = resident;
    p.uptime = uptime;
    p.activationPolicy = policy;
    p.bundleIdentifier = std::move(bundle);
    return p;
}

} // namespace

TEST(LeakyAppDetector, SizeAgePolicyAndSelf) {
    runtime::ManualScheduler sched;
    platform::FakeRunningAppRegistry registry(sched);
    auto withEntry = app(3, "org.example.Big");
    withEntry.desktopFilePath = "/usr/share/applications/org.example.Big.desktop";
    registry.apps = {withEntry};
    constexpr std::uint64_t GiB4 = 4ULL << 30;
    constexpr double sixHours = 21'600;
    const std::vector<ProcessSnapshot> list = {
        process(1, GiB4 - 1, sixHours, ActivationPolicy::regular),
        process(2, GiB4, sixHours - 1, ActivationPolicy::regular),
        process(3, GiB4, sixHours, ActivationPolicy::regular, "org.example.Big"),
        process(4, GiB4 * 2, sixHours, ActivationPolicy::accessory),
        process(5, GiB4 * 2, sixHours, std::nullopt),
        process(6, GiB4 * 3, sixHours, ActivationPolicy::regular, platform::ownBundleIdentifier),
        process(7, GiB4 * 2, sixHours * 2, ActivationPolicy::regular),
        process(8, GiB4, sixHours * 3, ActivationPolicy::regular),
    };
    const auto leaky = monitor::LeakyAppDetector().detect(list, registry);
    ASSERT_EQ(leaky.size(), 3u);
    EXPECT_EQ(leaky[0].pid, 7);
    EXPECT_EQ(leaky[1].pid, 3) << "equal sizes keep the listing order";
    EXPECT_EQ(leaky[2].pid, 8);
    EXPECT_EQ(leaky[1].bundleURL, withEntry.desktopFilePath);
    EXPECT_EQ(leaky[1].bundleIdentifier, "org.example.Big");
    EXPECT_FALSE(leaky[0].bundleURL);
}

namespace {

struct OrphanRig {
    platform::FakeInstalledApps installed;
    platform::FakeProcessSource processes;
    monitor::OrphanHelperDetector detector{installed, processes, "/home/ann"};

    OrphanRig() {
        installed.byFolder["/opt/Example/"] = {"com.example.App", "Example"};
        installed.byFolder["/home/ann/.local/share/Tool/"] = {"org.tool.Tool", "Tool"};
    }
};

ProcessSnapshot helper(int pid, int parent, std::string path, std::uint64_t resident = 1000) {
    ProcessSnapshot p;
    p.id = pid;
    p.parentPID = parent;
    p.name = path.substr(path.rfind('/') + 1);
    p.displayName = p.name;
    p.executablePath = std::move(path);
    p.residentBytes = resident;
    return p;
}

} // namespace

TEST(OrphanHelperDetector, FindsHelpersOfApplicationsThatQuit) {
    OrphanRig rig;
    auto userManager = helper(900, 1, "/usr/lib/systemd/systemd");
    userManager.name = "systemd";
    const std::vector<ProcessSnapshot> list = {
        userManager,
        helper(100, 1, "/opt/Example/bin/example-agent", 5000),
        helper(101, 900, "/home/ann/.local/share/Tool/helper", 9000),
        helper(102, 555, "/opt/Example/bin/child-of-a-live-parent"),
        helper(103, 1, "/usr/lib/example/agent"),
        helper(104, 1, "/opt/Unknown/bin/agent"),
        helper(105, 1, "/opt/velmo-helper/bin/x"),
        helper(106, 1, "/opt/Example/bin/own-service"),
    };
    rig.processes.processes[900].cgroup =
        "0::/user.slice/user-1000.slice/user@1000.service/init.scope\n";
    rig.processes.processes[101].cgroup =
        "0::/user.slice/user-1000.slice/user@1000.service/app.slice/app-org.tool.Tool-7.scope\n";
    rig.processes.processes[106].cgroup =
        "0::/user.slice/user-1000.slice/user@1000.service/app.slice/example-sync.service\n";
    rig.processes.processes[100].cgroup =
        "0::/user.slice/user-1000.slice/user@1000.service/app.slice/"
        "app-gnome-com.example.App-4242.scope\n";

    const auto orphans = rig.detector.detect(list, {});
    ASSERT_EQ(orphans.size(), 2u);
    EXPECT_EQ(orphans[0].pid, 101) << "largest first";
    EXPECT_EQ(orphans[0].parentAppName, "Tool");
    EXPECT_EQ(orphans[1].pid, 100);
    EXPECT_EQ(orphans[1].name, "example-agent");
    EXPECT_EQ(orphans[1].parentAppName, "Example");
    EXPECT_EQ(orphans[1].parentBundleID, "com.example.App");
    EXPECT_EQ(orphans[1].executablePath, "/opt/Example/bin/example-agent");
    EXPECT_EQ(orphans[1].residentBytes, 5000u);

    // While its application runs, a helper is not an orphan.
    const auto whileRunning = rig.detector.detect(list, {app(50, "com.example.App")});
    ASSERT_EQ(whileRunning.size(), 1u);
    EXPECT_EQ(whileRunning[0].pid, 101);
}

// An app run as its own service by a wrapper script: the manager is its parent from the start,
// and no window list vouches for it.
TEST(OrphanHelperDetector, AnAppInItsOwnServiceIsNotItsOwnOrphan) {
    OrphanRig rig;
    const std::string user = "0::/user.slice/user-1000.slice/user@1000.service/";
    auto userManager = helper(900, 1, "/usr/lib/systemd/systemd");
    userManager.name = "systemd";
    rig.processes.processes[900].cgroup = user + "init.scope\n";
    // Another user's manager, and a container's init, both named systemd.
    auto otherManager = helper(901, 1, "/usr/lib/systemd/systemd");
    otherManager.name = "systemd";
    rig.processes.processes[901].cgroup =
        "0::/user.slice/user-1001.slice/user@1001.service/init.scope\n";
    auto containerInit = helper(902, 1, "/usr/lib/systemd/systemd");
    containerInit.name = "systemd";
    rig.processes.processes[902].cgroup = "0::/machine.slice/machine-box.scope/payload\n";

    const std::vector<ProcessSnapshot> list = {
        userManager,
        otherManager,
        containerInit,
        helper(110, 900, "/opt/Example/bin/example"),       // the app, in its own service
        helper(111, 900, "/opt/Example/bin/sub-agent"),     // a sub-group inside that service
        helper(112, 900, "/home/ann/.local/share/Tool/x"),  // in another app's service
        helper(113, 901, "/opt/Example/bin/left-behind"),   // adopted by another user's manager
        helper(114, 902, "/opt/Example/bin/in-a-container") // adopted by a container's init
    };
    rig.processes.processes[110].cgroup = user + "app.slice/app-com.example.App@3.service\n";
    rig.processes.processes[111].cgroup =
        user + "app.slice/app-kde-com.example.App@4.service/agents\n";
    rig.processes.processes[112].cgroup = user + "app.slice/app-com.example.App@5.service\n";
    rig.processes.processes[113].cgroup = user + "app.slice/app-gnome-x-1.scope\n";
    rig.processes.processes[114].cgroup = user + "app.slice/app-gnome-x-2.scope\n";

    const auto orphans = rig.detector.detect(list, {});
    ASSERT_EQ(orphans.size(), 1u);
    EXPECT_EQ(orphans[0].pid, 112) << "a unit of another app does not make it Tool's own";

    using D = monitor::OrphanHelperDetector;
    EXPECT_TRUE(
        D::isOwnAppService(user + "app.slice/app-com.example.App@3.service\n", "com.example.App"));
    EXPECT_FALSE(D::isOwnAppService(user + "app.slice/app-gnome-com.example.App-9.scope\n",
                                    "com.example.App"));
    EXPECT_FALSE(D::isOwnAppService(user + "app.slice/app-com.example.App@3.service\n", ""));
    EXPECT_TRUE(D::isUserManagerOf(user + "init.scope\n", user + "app.slice/a.service\n"));
    EXPECT_FALSE(D::isUserManagerOf(user + "app.slice/init.scope\n", user + "app.slice/a\n"));
    EXPECT_FALSE(D::isUserManagerOf(user + "init.scope\n",
                                    "0::/user.slice/user-1001.slice/user@1001.service/a\n"));
    EXPECT_FALSE(D::isUserManagerOf("", user + "app.slice/a.service\n"));
}

TEST(OrphanHelperDetector, NeverNamesThisApplication) {
    OrphanRig rig;
    rig.installed.byFolder["/opt/velmo/"] = {platform::ownBundleIdentifier, "Velmo"};
    auto self = helper(200, 1, "/opt/velmo/velmo");
    auto daemon = helper(201, 1, "/opt/velmo/velmo-helper");
    auto tagged = helper(202, 1, "/opt/velmo/other");
    tagged.bundleIdentifier = platform::ownBundleIdentifier;
    EXPECT_TRUE(rig.detector.detect({self, daemon, tagged}, {}).empty());
}

TEST(OrphanHelperDetector, PathRules) {
    using D = monitor::OrphanHelperDetector;
    for (const char* ignored : {"/usr/bin/x", "/bin/x", "/sbin/x", "/lib/x", "/lib64/x",
                                "/snap/app/1/x", "/nix/store/abc/x", "/opt/a/velmo-helper"}) {
        EXPECT_TRUE(D::isIgnoredExecutablePath(ignored)) << ignored;
    }
    for (const char* kept : {"/opt/a/x", "/home/ann/x", "/library/x", "/usrx/y"}) {
        EXPECT_FALSE(D::isIgnoredExecutablePath(kept)) << kept;
    }
    const std::pair<const char*, std::optional<std::string>> folders[] = {
        {"/opt/Example/bin/agent", "/opt/Example/"},
        {"/opt/agent", std::nullopt},
        {"/opt/Example/", std::nullopt},
        {"/home/ann/.local/share/Tool/helper", "/home/ann/.local/share/Tool/"},
        {"/home/bob/.local/share/Tool/helper", std::nullopt},
        {"/tmp/.mount_ToolAbC12/usr/bin/tool", "/tmp/.mount_ToolAbC12/"},
        {"/opt/../usr/bin/x", std::nullopt},
        {"/home/ann/bin/tool", std::nullopt},
        {"relative/opt/x/y", std::nullopt},
    };
    for (const auto& [path, expected] : folders) {
        EXPECT_EQ(D::enclosingAppFolder(path, "/home/ann"), expected) << path;
    }
    EXPECT_TRUE(D::runsAsOwnService("0::/user.slice/user@1000.service/app.slice/sync.service\n"));
    EXPECT_FALSE(D::runsAsOwnService(
        "0::/user.slice/user@1000.service/app.slice/app-org.tool.Tool@12.service\n"));
    EXPECT_FALSE(D::runsAsOwnService("0::/user.slice/user@1000.service/app.slice/app-x-1.scope"));
    EXPECT_TRUE(D::runsAsOwnService("12:cpu:/\n1:name=systemd:/system.slice/thing.service\n"));
    EXPECT_FALSE(D::runsAsOwnService(""));
}
