/*
 * Checks three shell services against fakes: keeping the login item in step with the setting,
 * finding and quitting running apps, and tracking suspended processes. Each test builds the real
 * service on top of a fake platform object (FakeLoginItem or FakeRunningAppRegistry) and a
 * ManualScheduler. Registry events therefore take effect only when the test runs pending work or
 * advances time. LogCapture gathers log lines so exact messages can be asserted. The Suspended
 * fixture hands the manager a signal sender that records each (pid, signal) pair and returns
 * failWith as its error code, so a test can make signalling fail.
 */
#include "core/AppSettings.h"
#include "platform/fake/FakeLoginItem.h"
#include "platform/fake/FakeRunningAppRegistry.h"
#include "runtime/Log.h"
#include "runtime/ManualScheduler.h"
#include "shell/AppQuitter.h"
#include "shell/LaunchAtLoginManager.h"
#include "shell/SuspendedAppsManager.h"

#include "tests/support/LogCapture.h"
#include <csignal>

#include <gtest/gtest.h>

using velmo::platform::ActivationPolicy;
using velmo::platform::AppEventKind;
using velmo::platform::RunningApp;
using velmo::runtime::Log;

namespace {

using velmo::test::LogCapture;

// Defaults give an app with no desktop file and the regular activation policy; only the
// hidden-apps test passes accessory.
RunningApp app(int pid, std::string id, std::string name, std::string desktopFile = {},
               ActivationPolicy policy = ActivationPolicy::regular) {
    RunningApp a;
    a.pid = pid;
    a.bundleIdentifier = std::move(id);
    a.localizedName = std::move(name);
    a.desktopFilePath = std::move(desktopFile);
    a.activationPolicy = policy;
    return a;
}

// item.enabled stands for the state the system reports, while the setting holds what the user
// wants; sync should touch the system only when the two disagree.
TEST(LaunchAtLogin, SyncAppliesTheSettingOnlyWhenTheSystemDiffers) {
    LogCapture log;
    velmo::runtime::ManualScheduler sched;
    velmo::runtime::MemoryDefaults defaults;
    velmo::core::AppSettings settings{defaults, sched};
    velmo::platform::FakeLoginItem item;
    velmo::shell::LaunchAtLoginManager manager{item, settings};

    // Setting and system both true: sync must make no call and log nothing.
    settings.launchAtLogin.set(true);
    item.enabled = true;
    manager.sync();
    EXPECT_TRUE(item.calls.empty());
    EXPECT_TRUE(log.lines.empty());

    // Now the system says false, so sync pushes the setting's value once and logs both sides.
    item.enabled = false;
    manager.sync();
    EXPECT_EQ(item.calls, (std::vector<bool>{true}));
    EXPECT_EQ(log.lines.at(0), "syncing login item: setting=true system=false");

    // failWith makes the fake's update fail, and the failure text is carried into the log line.
    item.failWith = "read-only folder";
    manager.apply(false);
    EXPECT_EQ(log.lines.back(), "login item update failed: read-only folder");
    EXPECT_TRUE(settings.launchAtLogin.get()); // the wish stays
}

// The assertions show that matching compares whole lowered strings, not prefixes or substrings,
// and that spaces are not trimmed. It tries the name with a leading "Google " dropped, and the
// desktop file's stem.
TEST(AppQuitter, MatchesByNameWithoutGoogleOrByDesktopEntryButNeverItself) {
    const auto chrome =
        app(10, "google-chrome", "Google Chrome", "/usr/share/applications/google-chrome.desktop");
    const auto code =
        app(11, "code", "Code - OSS", "/usr/share/applications/Visual Studio Code.desktop");
    const auto self = app(12, "com.qv.velmo", "Velmo");
    const auto nameless = app(13, "x", "", "");
    using velmo::shell::AppQuitter;
    EXPECT_TRUE(AppQuitter::matches(chrome, "chrome"));
    EXPECT_TRUE(AppQuitter::matches(chrome, "google chrome"));
    // Here google-chrome is both the bundle identifier and the desktop file stem, so either could
    // give this match.
    EXPECT_TRUE(AppQuitter::matches(chrome, "google-chrome"));
    EXPECT_FALSE(AppQuitter::matches(chrome, "chrom"));
    EXPECT_FALSE(AppQuitter::matches(chrome, " chrome"));
    // The stem keeps its spaces and is lowered, so "Visual Studio Code.desktop" answers to "visual
    // studio code".
    EXPECT_TRUE(AppQuitter::matches(code, "visual studio code"));
    EXPECT_TRUE(AppQuitter::matches(code, "code - oss"));
    // The app with this program's own bundle identifier never matches, even when the name does.
    EXPECT_FALSE(AppQuitter::matches(self, "velmo"));
    EXPECT_FALSE(AppQuitter::matches(nameless, ""));
    // Lowering must handle non-ASCII UTF-8, not just A to Z.
    EXPECT_EQ(AppQuitter::lowered("ÉDITEUR"), "éditeur");
}

// Two Firefox processes run. The case-insensitive lookup asks only the first one, pid 20, to quit.
// A lookup for the app itself finds nothing and returns false.
TEST(AppQuitter, QuitByNameAsksOnlyTheFirstMatch) {
    LogCapture log;
    velmo::runtime::ManualScheduler sched;
    velmo::platform::FakeRunningAppRegistry registry{sched};
    registry.apps = {app(5, "com.qv.velmo", "Velmo"), app(20, "firefox", "Firefox"),
                     app(21, "firefox", "Firefox")};
    // Pairs of pid and whether that pid's window is on screen.
    registry.windows = {{20, true}};
    velmo::shell::AppQuitter quitter{registry};

    EXPECT_TRUE(quitter.quitByName("FIREFOX"));
    ASSERT_EQ(registry.quitRequests.size(), 1u);
    EXPECT_EQ(registry.quitRequests[0].pid, 20);
    EXPECT_EQ(log.lines.back(), "terminating Firefox (pid 20)");

    EXPECT_FALSE(quitter.quitByName("Velmo"));
    EXPECT_EQ(registry.quitRequests.size(), 1u);
    EXPECT_EQ(log.lines.back(), "quit(byName:) no match for Velmo");
}

TEST(AppQuitter, HiddenAppsAreRegularAppsWithoutAWindowOnScreen) {
    LogCapture log;
    velmo::runtime::ManualScheduler sched;
    velmo::platform::FakeRunningAppRegistry registry{sched};
    // Expected: 31 (its window is not on screen) and 33 (no window entry). 30 is visible, 32 is an
    // accessory app and 5 is this program, so none of those is asked. An empty name is logged as
    // "?".
    registry.apps = {app(5, "com.qv.velmo", "Velmo"), app(30, "editor", "Editor"), // on screen
                     app(31, "mail", "Mail"),                                      // minimised only
                     app(32, "tray-thing", "Tray", "", ActivationPolicy::accessory),
                     app(33, "player", "")}; // no window at all
    registry.windows = {{30, true}, {31, false}};
    velmo::shell::AppQuitter quitter{registry};

    quitter.quitHiddenApps();
    std::vector<int> asked;
    for (const auto& a : registry.quitRequests) {
        asked.push_back(a.pid);
    }
    EXPECT_EQ(asked, (std::vector<int>{31, 33}));
    EXPECT_EQ(log.lines, (std::vector<std::string>{"hidden quit: Mail", "hidden quit: ?"}));

    // Without a window list nothing can be told apart, so nothing is asked to quit.
    registry.quitRequests.clear();
    // The requests are cleared first so that the assertion below sees only this second call.
    registry.windowList = false;
    quitter.quitHiddenApps();
    EXPECT_TRUE(registry.quitRequests.empty());
}

// The destructor body runs before the members are destroyed. Advancing one second there lets work
// the manager scheduled run while manager, registry and scheduler still exist.
class Suspended : public ::testing::Test {
protected:
    ~Suspended() override { sched.advance(std::chrono::seconds(1)); }

    // The declaration order matters: members are built top to bottom, and registry and manager
    // take the scheduler, while the manager's lambda uses signals and failWith.
    velmo::runtime::ManualScheduler sched;
    velmo::platform::FakeRunningAppRegistry registry{sched};
    std::vector<std::pair<int, int>> signals;
    int failWith = 0;
    velmo::shell::SuspendedAppsManager manager{sched, registry, [this](int pid, int sig) {
                                                   signals.emplace_back(pid, sig);
                                                   return failWith;
                                               }};
    // One info value is reused for every tracked pid; the tests only check that an entry exists.
    velmo::shell::SuspendedAppInfo info{"editor", "Editor", {}};
};

// Events for a pid that was never tracked, and resumeAll on an empty set, must send no signal at
// all.
TEST_F(Suspended, WithNothingTrackedNothingIsEverSignalled) {
    registry.fire(AppEventKind::activated, app(40, "editor", "Editor"));
    registry.fire(AppEventKind::terminated, app(40, "editor", "Editor"));
    sched.runPending();
    manager.resumeAll();
    EXPECT_TRUE(signals.empty());
    EXPECT_TRUE(manager.suspendedPIDs.get().empty());
}

// Activating a tracked app sends SIGCONT. With ESRCH returned, both the pid and its info stay
// tracked. The retry succeeds and empties both, for two signals in total.
TEST_F(Suspended, ActivationResumesWithSigcontAndAFailureKeepsTracking) {
    manager.track(40, info);
    failWith = ESRCH;
    registry.fire(AppEventKind::activated, app(40, "editor", "Editor"));
    // Registry events reach the manager only through the scheduler, so nothing happens until
    // pending work runs.
    sched.runPending();
    EXPECT_EQ(signals, (std::vector<std::pair<int, int>>{{40, SIGCONT}}));
    EXPECT_EQ(manager.suspendedPIDs.get(), (std::set<int>{40}));
    EXPECT_EQ(manager.suspendedInfo.get().count(40), 1u);

    failWith = 0;
    registry.fire(AppEventKind::activated, app(40, "editor", "Editor"));
    sched.runPending();
    EXPECT_EQ(signals.size(), 2u);
    EXPECT_TRUE(manager.suspendedPIDs.get().empty());
    EXPECT_TRUE(manager.suspendedInfo.get().empty());
}

// A terminated app is dropped without a signal. Pid 1 never shows up in the set, so resumeAll
// sends SIGCONT only to 40 and 42, once each per call. A failed resume keeps them and a later
// successful one clears them.
TEST_F(Suspended, QuitForgetsWithoutASignalAndResumeAllTriesEachOnce) {
    manager.track(40, info);
    manager.track(41, info);
    manager.track(42, info);
    manager.track(1, info); // init is never ours to stop or resume
    registry.fire(AppEventKind::terminated, app(41, "editor", "Editor"));
    sched.runPending();
    EXPECT_TRUE(signals.empty());
    EXPECT_EQ(manager.suspendedPIDs.get(), (std::set<int>{40, 42}));
    // One process of an app that still runs ends: its pid must not be signalled later.
    manager.track(43, info);
    registry.fire(AppEventKind::processExited, app(43, "editor", "Editor"));
    sched.runPending();
    EXPECT_EQ(manager.suspendedPIDs.get(), (std::set<int>{40, 42}));

    failWith = EPERM;
    manager.resumeAll();
    EXPECT_EQ(signals, (std::vector<std::pair<int, int>>{{40, SIGCONT}, {42, SIGCONT}}));
    EXPECT_EQ(manager.suspendedPIDs.get(), (std::set<int>{40, 42}));
    failWith = 0;
    manager.resumeAll();
    EXPECT_TRUE(manager.suspendedPIDs.get().empty());
}

} // namespace
