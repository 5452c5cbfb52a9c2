/*
 * Tests OrphanHelperDetector, which takes a process list and the running apps and reports helper
 * processes whose install folder belongs to an application that is not running. OrphanRig maps two
 * install folders to apps in FakeInstalledApps, gives the detector a fake process source whose
 * per-pid cgroup text it reads, and sets /home/ann as the home directory. The tests cover
 * detection and ordering, processes adopted by a user service manager, never reporting this
 * application, and the static path and cgroup helpers.
 */
#include "monitor/OrphanHelperDetector.h"
#include "platform/fake/FakeInstalledApps.h"
#include "platform/fake/FakeSources.h"

#include "tests/support/RunningApps.h"

#include <gtest/gtest.h>

using namespace velmo;
using monitor::ProcessSnapshot;
using platform::RunningApp;

namespace {

RunningApp app(int pid, const std::string& id) {
    return test::runningApp(pid, id, id + " app");
}

struct OrphanRig {
    platform::FakeInstalledApps installed;
    platform::FakeProcessSource processes;
    // Declared after installed and processes, so both exist before the detector is constructed
    // from them.
    monitor::OrphanHelperDetector detector{installed, processes, "/home/ann"};

    OrphanRig() {
        // Folder keys end in '/', which matches what enclosingAppFolder returns.
        installed.byFolder["/opt/Example/"] = {"com.example.App", "Example"};
        installed.byFolder["/home/ann/.local/share/Tool/"] = {"org.tool.Tool", "Tool"};
    }
};

ProcessSnapshot helper(int pid, int parent, std::string path, std::uint64_t resident = 1000) {
    ProcessSnapshot p;
    p.id = pid;
    p.parentPID = parent;
    // With no '/' in path, rfind returns npos and npos + 1 wraps to 0, so the name becomes the
    // whole path.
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
    // Outcome by pid: 100 (Example's folder, parent 1) is reported; 101 (Tool's folder, child of
    // the user manager, in an app scope) is reported; 102 has a live parent, 555; 103 lies under
    // /usr; 104 is in no known folder; 105's path contains velmo-helper; 106 runs as its own
    // service.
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
    // The init.scope cgroup marks 900 as this user's manager, so its children are treated like
    // children of pid 1.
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
    // Ordered by residentBytes, largest first: 9000 before 5000.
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
    // 110 and 111 are in com.example.App's own service units (111 in a sub-group of an app-kde-
    // unit), so they count as the app itself. 112 is in that unit but lives in Tool's folder, so
    // it stays an orphan. 113 and 114 have parents that are not this user's manager, so they are
    // treated as having a live parent.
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
    // isOwnAppService accepts an app-<id>@n.service unit and rejects a scope or an empty id.
    // isUserManagerOf needs the manager's init.scope directly under the same user@ service as the
    // child, and an empty manager cgroup never matches.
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

// Three ways to be this application: a folder mapped to ownBundleIdentifier, a velmo-helper
// executable and a bundleIdentifier tag. None of them may be reported.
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
    // System prefixes, snap and nix store trees and any velmo-helper path are ignored; /library
    // and /usrx show that a prefix must match a whole path component.
    for (const char* ignored : {"/usr/bin/x", "/bin/x", "/sbin/x", "/lib/x", "/lib64/x",
                                "/snap/app/1/x", "/nix/store/abc/x", "/opt/a/velmo-helper"}) {
        EXPECT_TRUE(D::isIgnoredExecutablePath(ignored)) << ignored;
    }
    for (const char* kept : {"/opt/a/x", "/home/ann/x", "/library/x", "/usrx/y"}) {
        EXPECT_FALSE(D::isIgnoredExecutablePath(kept)) << kept;
    }
    // enclosingAppFolder returns, with a trailing slash, the first folder below /opt/, below the
    // home's .local/share, or a /tmp/.mount_ directory. A file directly in /opt, the folder
    // itself, another user's home, '..' segments, the home's bin and relative paths give none.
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
    // True for a plain .service unit, including cgroup v1 text where the name=systemd line holds
    // it; false for app-…@n.service units, scopes and empty text.
    EXPECT_TRUE(D::runsAsOwnService("0::/user.slice/user@1000.service/app.slice/sync.service\n"));
    EXPECT_FALSE(D::runsAsOwnService(
        "0::/user.slice/user@1000.service/app.slice/app-org.tool.Tool@12.service\n"));
    EXPECT_FALSE(D::runsAsOwnService("0::/user.slice/user@1000.service/app.slice/app-x-1.scope"));
    EXPECT_TRUE(D::runsAsOwnService("12:cpu:/\n1:name=systemd:/system.slice/thing.service\n"));
    EXPECT_FALSE(D::runsAsOwnService(""));
}
