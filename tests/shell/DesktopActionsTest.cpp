#include "shell/DesktopActions.h"
#include "platform/fake/FakeDesktop.h"
#include "platform/fake/FakeProcessRunner.h"
#include "platform/fake/FakeRunningAppRegistry.h"
#include "runtime/ManualScheduler.h"

#include <gtest/gtest.h>
#include <map>

using namespace velmo;
using namespace std::chrono_literals;

namespace {

struct DesktopActions : ::testing::Test {
    runtime::ManualScheduler sched;
    platform::FakeRunningAppRegistry registry{sched};
    platform::FakeProcessRunner runner{sched};
    platform::FakeDesktop desktop;
    std::map<std::string, std::string> env;
    std::vector<shell::DesktopCommand> launched;
    std::set<std::string> programs;
    shell::DesktopActions actions{{sched, registry, runner, desktop,
                                   [this](const char* n) -> std::optional<std::string> {
                                       const auto it = env.find(n);
                                       return it == env.end()
                                                  ? std::nullopt
                                                  : std::optional<std::string>(it->second);
                                   },
                                   [this](const shell::DesktopCommand& c) {
                                       launched.push_back(c);
                                       return true;
                                   },
                                   [this](const std::string& p) { return programs.count(p) > 0; },
                                   "/home/u/.config/autostart"}};

    platform::RunningApp files() {
        platform::RunningApp a;
        a.pid = 300;
        a.bundleIdentifier = "org.gnome.Nautilus";
        a.desktopFilePath = "/usr/share/applications/org.gnome.Nautilus.desktop";
        return a;
    }
    // The file manager runs with a window of its own; xdg-mime names it.
    void runFiles() {
        registry.apps = {files()};
        registry.windowList = true;
        registry.windows = {{300, true}};
        actions.restartFiles();
        runner.finishNext({true, 0, "org.gnome.Nautilus.desktop\n"});
        sched.runPending();
    }
};

TEST_F(DesktopActions, FilesIsAskedToQuitAndStartedAgainOnlyOnceItHasGone) {
    runFiles();
    ASSERT_EQ(runner.runs.size(), 1u);
    EXPECT_EQ(runner.runs[0].arguments,
              (std::vector<std::string>{"query", "default", "inode/directory"}));
    ASSERT_EQ(registry.quitRequests.size(), 1u);
    sched.advance(2s);
    EXPECT_TRUE(launched.empty()); // still running: nothing is started beside it

    registry.fire(platform::AppEventKind::terminated, files());
    sched.runPending();
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0].program, "/usr/bin/gio");
    EXPECT_EQ(launched[0].arguments.back(), files().desktopFilePath);
}

// GNOME Files keeps running as a service once its last window has closed: after the wait it is
// opened again, so the user is not left without its windows, and only once.
TEST_F(DesktopActions, FilesThatKeepsRunningIsOpenedAgainAfterTheWait) {
    runFiles();
    sched.advance(shell::DesktopActions::kFilesQuitWait - 1s);
    EXPECT_TRUE(launched.empty()) << "it may still be on its way out";
    sched.advance(1s);
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0].program, "/usr/bin/gio");
    EXPECT_EQ(launched[0].arguments, (std::vector<std::string>{"launch", files().desktopFilePath}));

    registry.fire(platform::AppEventKind::terminated, files());
    sched.advance(shell::DesktopActions::kFilesQuitWait);
    EXPECT_EQ(launched.size(), 1u) << "a late end starts nothing more";
}

TEST_F(DesktopActions, PanelRestartOnlyWhereItIsAServiceAndStartupSettingsFallBackToTheFolder) {
    env["XDG_CURRENT_DESKTOP"] = "GNOME";
    EXPECT_FALSE(actions.canRestartPanel());
    env["XDG_CURRENT_DESKTOP"] = "ubuntu:KDE";
    ASSERT_TRUE(actions.canRestartPanel());
    actions.restartPanel();
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0].arguments,
              (std::vector<std::string>{"--user", "restart", "plasma-plasmashell.service"}));

    // The desktop's settings program is not installed: the autostart folder is shown instead, or
    // the entry asked about, selected in its own folder.
    actions.openStartupApplications();
    actions.openStartupApplications("/etc/xdg/autostart/My App.desktop");
    EXPECT_EQ(launched.size(), 1u);
    EXPECT_EQ(desktop.revealed, (std::vector<std::string>{"/home/u/.config/autostart",
                                                          "/etc/xdg/autostart/My App.desktop"}));
    programs.insert("/usr/bin/systemsettings");
    actions.openStartupApplications("/etc/xdg/autostart/My App.desktop");
    ASSERT_EQ(launched.size(), 2u);
    EXPECT_EQ(launched[1].program, "/usr/bin/systemsettings");
    EXPECT_EQ(desktop.revealed.size(), 2u);
    EXPECT_EQ(shell::DesktopActions::aboutText("1.0.0", "7"), "v1.0.0 (build 7)");
}

} // namespace
