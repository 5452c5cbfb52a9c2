#include "shell/AppQuitter.h"
#include "platform/fake/FakeRunningAppRegistry.h"
#include "runtime/ManualScheduler.h"
#include "tests/support/RunningApps.h"

#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

using velmo::platform::ActivationPolicy;
using velmo::test::runningApp;

namespace {

using velmo::test::LogCapture;

TEST(AppQuitter, MatchesByNameWithoutGoogleOrByDesktopEntryButNeverItself) {
    const auto chrome = runningApp(10, "google-chrome", "Google Chrome",
                                   "/usr/share/applications/google-chrome.desktop");
    const auto code =
        runningApp(11, "code", "Code - OSS", "/usr/share/applications/Visual Studio Code.desktop");
    const auto self = runningApp(12, "com.qv.velmo", "Velmo");
    const auto nameless = runningApp(13, "x", "", "");
    using velmo::shell::AppQuitter;
    EXPECT_TRUE(AppQuitter::matches(chrome, "chrome"));
    EXPECT_TRUE(AppQuitter::matches(chrome, "google chrome"));
    EXPECT_TRUE(AppQuitter::matches(chrome, "google-chrome"));
    EXPECT_FALSE(AppQuitter::matches(chrome, "chrom"));
    EXPECT_FALSE(AppQuitter::matches(chrome, " chrome"));
    EXPECT_TRUE(AppQuitter::matches(code, "visual studio code"));
    EXPECT_TRUE(AppQuitter::matches(code, "code - oss"));
    EXPECT_FALSE(AppQuitter::matches(self, "velmo"));
    EXPECT_FALSE(AppQuitter::matches(nameless, ""));
    EXPECT_EQ(AppQuitter::lowered("ÉDITEUR"), "éditeur");
}

TEST(AppQuitter, QuitByNameAsksOnlyTheFirstMatch) {
    LogCapture log;
    velmo::runtime::ManualScheduler sched;
    velmo::platform::FakeRunningAppRegistry registry{sched};
    registry.apps = {runningApp(5, "com.qv.velmo", "Velmo"), runningApp(20, "firefox", "Firefox"),
                     runningApp(21, "firefox", "Firefox")};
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

TEST(AppQuitter, QuitApplicationAsksTheAppOfThatIdOnlyNeverANameAlike) {
    LogCapture log;
    velmo::runtime::ManualScheduler sched;
    velmo::platform::FakeRunningAppRegistry registry{sched};
    // Two apps share a display name; only the id tells them apart.
    registry.apps = {runningApp(5, "com.qv.velmo", "Velmo"), runningApp(30, "org.a.Notes", "Notes"),
                     runningApp(31, "org.b.Notes", "Notes"),
                     runningApp(32, "org.b.Notes", "Notes")};
    registry.windows = {{31, true}};
    velmo::shell::AppQuitter quitter{registry};

    EXPECT_TRUE(quitter.quitApplication("org.b.Notes"));
    ASSERT_EQ(registry.quitRequests.size(), 1u);
    EXPECT_EQ(registry.quitRequests[0].pid, 31);
    EXPECT_EQ(log.lines.back(), "terminating Notes (pid 31)");

    for (const char* id : {"com.qv.velmo", "Notes", "org.b.notes", ""}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(quitter.quitApplication(id));
        EXPECT_EQ(log.lines.back(), std::string("quitApplication no match for ") + id);
    }
    EXPECT_EQ(registry.quitRequests.size(), 1u);
}

TEST(AppQuitter, HiddenAppsAreRegularAppsWithoutAWindowOnScreen) {
    LogCapture log;
    velmo::runtime::ManualScheduler sched;
    velmo::platform::FakeRunningAppRegistry registry{sched};
    registry.apps = {runningApp(5, "com.qv.velmo", "Velmo"),
                     runningApp(30, "editor", "Editor"), // on screen
                     runningApp(31, "mail", "Mail"),     // minimised only
                     runningApp(32, "tray-thing", "Tray", "", ActivationPolicy::accessory),
                     runningApp(33, "player", "")}; // no window at all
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
    registry.windowList = false;
    quitter.quitHiddenApps();
    EXPECT_TRUE(registry.quitRequests.empty());
}

// An application is one identity however many processes it runs: a second close request to an
// app already asking "save changes?" can lose the user's work.
TEST(AppQuitter, HiddenQuitAsksEachApplicationOnce) {
    LogCapture log;
    velmo::runtime::ManualScheduler sched;
    velmo::platform::FakeRunningAppRegistry registry{sched};
    registry.apps = {runningApp(40, "mail", "Mail"), runningApp(41, "mail", "Mail"),
                     runningApp(42, "mail", "Mail"),
                     // Its window belongs to its second process: the editor is on screen.
                     runningApp(50, "editor", "Editor"), runningApp(51, "editor", "Editor")};
    registry.windows = {{40, false}, {41, false}, {51, true}};
    velmo::shell::AppQuitter quitter{registry};

    quitter.quitHiddenApps();
    std::vector<int> asked;
    for (const auto& a : registry.quitRequests) {
        asked.push_back(a.pid);
    }
    EXPECT_EQ(asked, (std::vector<int>{40}));
    EXPECT_EQ(log.lines, (std::vector<std::string>{"hidden quit: Mail"}));
}

} // namespace
