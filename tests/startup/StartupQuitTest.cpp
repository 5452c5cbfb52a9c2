#include "tests/startup/StartupRig.h"
#include "tests/support/RunningApps.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace velmo::startup::test {
namespace {

namespace fs = std::filesystem;
using platform::ProcessIdentity;
using velmo::test::TempDir;

// An autostart entry whose program (an applet with no window) the rig's process table runs, in
// virtual time: the fake terminator ends what it reaches, so a rescan shows what Quit did.
class StartupQuit : public ::testing::Test {
protected:
    StartupQuit() : rig(StartupRig::linuxSources(root)) {
        applet = program("usr/bin/applet");
        const std::string entry = rig.sources.folders[0].path + "/applet.desktop";
        std::ofstream(entry) << desktopEntry("Applet", applet + " --tray");
    }

    std::string program(const std::string& name) {
        fs::create_directories(fs::path(root.file(name)).parent_path());
        std::ofstream(root.file(name)) << "#!";
        fs::permissions(root.file(name), fs::perms::owner_all);
        return fs::canonical(root.file(name)).string();
    }
    void run(int pid, std::uint64_t startTicks, const std::string& exe,
             std::uint32_t owner = static_cast<std::uint32_t>(::geteuid())) {
        auto& r = rig.processes.processes[pid];
        r.stat.pid = pid;
        r.stat.startTicks = startTicks;
        r.stat.residentPages = 256; // 1 MiB
        r.executablePath = exe;
        r.owner = owner;
    }
    StartupItem scanned(const std::string& id = "applet") {
        rig.scan();
        const auto* item = rig.item(id);
        EXPECT_TRUE(item) << id;
        return item ? *item : StartupItem{};
    }
    // Quits, then lets the rescan 0.8 s later publish.
    void quitAndRescan(const StartupItem& item) {
        rig.service().quit(item);
        rig.settle();
    }
    bool running(const std::string& id = "applet") { return rig.item(id)->isRunning; }

    TempDir root;
    StartupRig rig;
    std::string applet;
};

TEST_F(StartupQuit, AProgramWithNoWindowIsAskedToEndAsAtLogOut) {
    run(80, 500, applet);
    run(81, 510, applet);
    const auto item = scanned();
    ASSERT_TRUE(item.isRunning);
    ASSERT_EQ(item.runningAppBundleID, "applet");

    quitAndRescan(item);
    EXPECT_EQ(rig.registry.quitRequests.size(), 2u) << "its windows first: it has none";
    EXPECT_EQ(rig.terminator.reached, (std::vector<ProcessIdentity>{{80, 500}, {81, 510}}));
    EXPECT_FALSE(running()) << "the rescan shows it ended";
    EXPECT_FALSE(rig.item("applet")->runningAppBundleID);
}

TEST_F(StartupQuit, AProgramWithAWindowIsAskedThroughItAndNeverSignalled) {
    run(80, 500, applet);
    run(81, 510, applet); // a windowless process of the same program waits for the other
    rig.registry.windows = {{80}};
    const auto item = scanned();
    quitAndRescan(item);
    ASSERT_EQ(rig.registry.quitRequests.size(), 2u);
    EXPECT_TRUE(rig.terminator.asked.empty());
    EXPECT_TRUE(running()) << "until it answers its window";
}

// An app the registry names (its scope or its window class): all its processes are asked
// through one request; with no window among them, each of the user's own is signalled.
TEST_F(StartupQuit, AnAppWithNoWindowIsAskedToEndThroughEachOfItsOwnProcesses) {
    std::ofstream(rig.sources.folders[0].path + "/chat.desktop")
        << desktopEntry("Chat", "/usr/bin/chat");
    run(60, 100, "/usr/bin/chat");
    run(61, 200, "/usr/bin/chat");
    run(62, 300, "/usr/bin/chat", ::geteuid() + 1);
    rig.registry.apps = {velmo::test::runningApp(60, "chat", "Chat"),
                         velmo::test::runningApp(61, "chat", "Chat"),
                         velmo::test::runningApp(62, "chat", "Chat")};
    const auto chat = scanned("chat");
    ASSERT_EQ(chat.runningAppBundleID, "chat");
    EXPECT_EQ(chat.memoryMB, 2.0) << "another user's process is not the user's app";

    rig.service().quit(chat);
    ASSERT_EQ(rig.registry.quitRequests.size(), 1u);
    EXPECT_EQ(rig.terminator.asked, (std::vector<ProcessIdentity>{{60, 100}, {61, 200}}));

    // With a window, the same app is only asked to close it.
    run(60, 100, "/usr/bin/chat");
    rig.registry.windows = {{60}};
    rig.terminator.asked.clear();
    const auto again = scanned("chat");
    quitAndRescan(again);
    EXPECT_TRUE(rig.terminator.asked.empty());
}

TEST_F(StartupQuit, APidTakenOverSinceTheScanIsNeverSignalled) {
    run(80, 500, applet);
    const auto item = scanned();
    // The applet ended and another program took its pid before the user pressed Quit.
    run(80, 900, "/usr/bin/unrelated");
    quitAndRescan(item);
    EXPECT_EQ(rig.terminator.asked, (std::vector<ProcessIdentity>{{80, 500}}))
        << "named by the start the scan saw";
    EXPECT_TRUE(rig.terminator.reached.empty());
    EXPECT_TRUE(rig.processes.processes.contains(80));
    EXPECT_FALSE(running());
}

// Run as root, Velmo sees every user's processes: another user's copy of the program on another
// display is not the entry running, and Quit never reaches it.
TEST_F(StartupQuit, AnotherUsersProcessIsNeitherCountedNorSignalled) {
    const auto other = static_cast<std::uint32_t>(::geteuid()) + 1;
    run(90, 700, applet, other);
    EXPECT_FALSE(scanned().isRunning);
    EXPECT_FALSE(rig.item("applet")->runningAppBundleID) << "no Quit offered";

    run(80, 500, applet);
    const auto item = scanned();
    EXPECT_EQ(item.memoryMB, 1.0);
    quitAndRescan(item);
    EXPECT_EQ(rig.terminator.asked, (std::vector<ProcessIdentity>{{80, 500}}));
    EXPECT_TRUE(rig.processes.processes.contains(90));
}

// What Quit could not do, the rescan shows: the row still reads running.
TEST_F(StartupQuit, WhatQuitDidNotEndStillReadsRunning) {
    run(80, 500, applet);
    const auto item = scanned();

    // Without a window list a program with windows cannot be told from one without.
    rig.registry.windowList = false;
    quitAndRescan(item);
    EXPECT_TRUE(rig.terminator.asked.empty());
    EXPECT_TRUE(running());

    rig.registry.windowList = true;
    rig.terminator.processesIgnoreIt = true;
    quitAndRescan(*rig.item("applet"));
    EXPECT_EQ(rig.terminator.reached.size(), 1u);
    EXPECT_TRUE(running());
}

} // namespace
} // namespace velmo::startup::test
