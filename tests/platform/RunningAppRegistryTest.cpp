#include "platform/AppUnitName.h"
#include "platform/fake/FakeSources.h"
#include "platform/linux/DesktopCatalogue.h"
#include "platform/linux/DesktopInstalledApps.h"
#include "platform/linux/LinuxRunningAppRegistry.h"
#include "runtime/ManualScheduler.h"
#include "tests/support/FifoPartner.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

using namespace velmo;
using namespace velmo::platform;
using namespace velmo::desktopentry;

namespace {

const std::string xdg = std::string(VELMO_FIXTURES) + "/xdg";

DesktopCatalogue fixtureCatalogue() {
    return DesktopCatalogue({xdg + "/home", xdg + "/system"},
                            {xdg + "/bin", xdg + "/lib/terminal", xdg + "/lib/konsole"});
}

std::string scope(const std::string& unit) {
    return "0::/user.slice/user-1000.slice/user@1000.service/app.slice/" + unit + "\n";
}

// Windows held in memory; tests change them and call the registry's refresh.
class ScriptedWindows final : public WindowList {
public:
    struct State {
        bool available = true;
        std::vector<WindowInfo> windows;
        std::optional<std::uint32_t> active;
        std::optional<std::uint32_t> desktop = 0;
        std::vector<std::uint32_t> closed;
    };
    explicit ScriptedWindows(State& s) : s_(s) {}
    bool available() const override { return s_.available; }
    std::vector<WindowInfo> windows() override { return s_.windows; }
    std::optional<std::uint32_t> activeWindow() override { return s_.active; }
    std::optional<std::uint32_t> currentDesktop() override { return s_.desktop; }
    bool close(const WindowInfo& w) override {
        s_.closed.push_back(w.id);
        return true;
    }
    void setChangeHandler(std::function<void()>) override {}

private:
    State& s_;
};

struct Rig {
    runtime::ManualScheduler sched;
    FakeProcessSource processes;
    DesktopCatalogue catalogue = fixtureCatalogue();
    ScriptedWindows::State windows;
    LinuxRunningAppRegistry registry{sched, processes, catalogue,
                                     std::make_unique<ScriptedWindows>(windows), 4000};
    std::vector<AppEvent> events;
    runtime::Subscription sub =
        registry.observe([this](const AppEvent& e) { events.push_back(e); });

    void addProcess(int pid, std::string exe, std::optional<std::string> cgroup) {
        processes.processes[pid].executablePath = std::move(exe);
        processes.processes[pid].cgroup = std::move(cgroup);
    }
    void note(int pid, int launchSecond = 0) {
        ProcessFacts f;
        f.pid = pid;
        f.name = "p" + std::to_string(pid);
        f.executablePath = processes.processes[pid].executablePath;
        f.launchDate = runtime::WallTime(std::chrono::seconds(1'700'000'000 + launchSecond));
        registry.noteProcess(f);
    }
    std::string idOf(int pid) const {
        const auto* app = registry.applicationFor(pid);
        return app ? app->bundleIdentifier : "";
    }
};

} // namespace

TEST(AppUnitName, ParsesLauncherAndEscapedId) {
    struct Case {
        const char* unit;
        std::optional<AppUnit> expected;
    };
    const Case cases[] = {
        {"app-gnome-firefox\\x2desr-4242.scope", AppUnit{"gnome", "firefox-esr"}},
        {"app-org.kde.konsole@a1b2c3.service", AppUnit{"", "org.kde.konsole"}},
        {"app-flatpak-org.gimp.GIMP-12345.scope", AppUnit{"flatpak", "org.gimp.GIMP"}},
        {"app-gnome-org.gnome.Evolution\\x2dalarm\\x2dnotify-2345.scope",
         AppUnit{"gnome", "org.gnome.Evolution-alarm-notify"}},
        {"app-firefox-12345.scope", AppUnit{"", "firefox"}},
        {"app-kde-org.kde.dolphin.service", AppUnit{"kde", "org.kde.dolphin"}},
        {"session-3.scope", std::nullopt},
        {"app-.scope", std::nullopt},
        {"app-foo-.scope", std::nullopt},
        {"app-foo.socket", std::nullopt},
        {"user@1000.service", std::nullopt},
        {"app-gnome-\\x2f\\x2fetc-1.scope", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseAppUnitName(c.unit), c.expected) << c.unit;
    }
}

TEST(AppUnitName, FindsTheInnermostAppUnitInCgroups) {
    EXPECT_EQ(appUnitFromCgroup(scope("app-gnome-firefox\\x2desr-4242.scope")),
              (AppUnit{"gnome", "firefox-esr"}));
    EXPECT_EQ(appUnitFromCgroup(scope("app-gnome-code-1.scope/renderer")),
              (AppUnit{"gnome", "code"}));
    EXPECT_EQ(
        appUnitFromCgroup("12:pids:/\n1:name=systemd:/user.slice/user-1000.slice/"
                          "user@1000.service/app.slice/app-org.kde.konsole@0.service\n0::/\n"),
        (AppUnit{"", "org.kde.konsole"}));
    EXPECT_FALSE(appUnitFromCgroup("0::/user.slice/user-1000.slice/session-2.scope\n"));
    EXPECT_FALSE(appUnitFromCgroup("0::/\n"));
    EXPECT_FALSE(appUnitFromCgroup(""));
}

TEST(DesktopEntries, ParsesEntriesAndRejectsBrokenOnes) {
    const auto e = parseDesktopEntry("[Desktop Entry]\nType=Application\nName=A\\sB\nName[fr]=X\n"
                                     "Exec=a\nNoDisplay=true\n[Desktop Action x]\nName=Other\n");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->name, "A B");
    EXPECT_TRUE(e->noDisplay);
    for (const char* bad :
         {"[Desktop Entry]\nType=Application\nnot a key\n", "[Desktop Entry\nType=Application\n",
          "Type=Application\nName=A\n", "[Desktop Entry]\nType=Link\n",
          "[Desktop Entry]\nType=Application\n[Desktop Entry]\nName=A\n"}) {
        EXPECT_FALSE(parseDesktopEntry(bad)) << bad;
    }
    EXPECT_EQ(execProgram("env A=1 B=2 \"/opt/My App/run\" --x %u"), "/opt/My App/run");
    EXPECT_EQ(execProgram("firefox-esr %u"), "firefox-esr");
    EXPECT_EQ(execProgram(""), "");
    EXPECT_EQ(desktopFileId("kde4/org.kde.konsole.desktop"), "kde4-org.kde.konsole");
    EXPECT_FALSE(desktopFileId("readme.txt"));
}

TEST(DesktopEntries, CatalogueOrderHidingAndPrograms) {
    auto catalogue = fixtureCatalogue();
    EXPECT_EQ(catalogue.size(), 4u); // broken, link and hidden entries left out
    EXPECT_FALSE(catalogue.byId("broken"));
    EXPECT_FALSE(catalogue.byId("hidden-by-user"));
    ASSERT_TRUE(catalogue.byId("org.example.Agent"));
    EXPECT_EQ(catalogue.byId("org.example.Agent")->name, "Example Agent (mine)");
    ASSERT_TRUE(catalogue.byId("kde4-org.kde.konsole"));

    const auto* firefox = catalogue.byId("firefox-esr");
    ASSERT_TRUE(firefox);
    EXPECT_TRUE(DesktopCatalogue::runsExecutable(*firefox, xdg + "/lib/firefox-esr/firefox-esr"));
    EXPECT_FALSE(DesktopCatalogue::runsExecutable(*firefox, xdg + "/bin/firefox-esr"));
    const auto* terminal = catalogue.byId("org.gnome.Terminal");
    ASSERT_TRUE(terminal);
    EXPECT_TRUE(
        DesktopCatalogue::runsExecutable(*terminal, xdg + "/lib/terminal/gnome-terminal-server"));

    EXPECT_EQ(catalogue.byWindowClass("Navigator", "firefox-esr"), firefox);
    EXPECT_EQ(catalogue.byWindowClass("gnome-terminal-server", "Gnome-terminal-server"), terminal);
    EXPECT_EQ(catalogue.byWindowClass("org.gnome.terminal", "Unrelated"), terminal);
    EXPECT_EQ(catalogue.byWindowClass("xterm", "XTerm"), nullptr);
}

TEST(DesktopEntries, InstalledAppsByIdentifierNameTheirEntryAndIcon) {
    auto catalogue = fixtureCatalogue();
    DesktopInstalledApps installed(catalogue);
    EXPECT_EQ(installed.appWithIdentifier("firefox-esr"),
              (InstalledApp{"firefox-esr", "Firefox ESR",
                            xdg + "/system/applications/firefox-esr.desktop", "firefox-esr"}));
    // The user's own entry wins, and one without a name goes by its id.
    const auto agent = installed.appWithIdentifier("org.example.Agent");
    ASSERT_TRUE(agent);
    EXPECT_EQ(agent->desktopFilePath, xdg + "/home/applications/org.example.Agent.desktop");
    EXPECT_EQ(agent->icon, "");
    EXPECT_FALSE(installed.appWithIdentifier("hidden-by-user"));
    EXPECT_FALSE(installed.appWithIdentifier("firefox"));
}

// Anyone may leave a FIFO among their own desktop entries; reading it must not wait for a writer.
TEST(DesktopEntries, AFifoAmongTheEntriesIsSkippedWithoutWaiting) {
    test::TempDir data;
    data.write("applications/org.example.Real.desktop",
               "[Desktop Entry]\nType=Application\nName=Real\nExec=real\n");
    const std::string fifo = data.file("applications/org.example.Stuck.desktop");
    ASSERT_TRUE(test::makeFifo(fifo));
    DesktopCatalogue catalogue({data.path()}, {});
    std::size_t size = 0;
    EXPECT_TRUE(test::finishesWithoutAPartner(fifo, [&] { size = catalogue.size(); }));
    EXPECT_EQ(size, 1u);
    ASSERT_TRUE(catalogue.byId("org.example.Real"));
    EXPECT_FALSE(catalogue.byId("org.example.Stuck"));
}

// A program with side-job entries kept out of menus is named by the entry its menu shows,
// whatever the file names' order; with only unlisted entries, one of them still names it.
TEST(DesktopEntries, AWindowOfAProgramWithSeveralEntriesTakesTheListedOnesName) {
    test::TempDir data;
    data.write("applications/a-add-launcher.desktop",
               "[Desktop Entry]\nType=Application\nName=Create Launcher\nExec=panel --add %u\n"
               "NoDisplay=true\n");
    data.write("applications/b-preferences.desktop",
               "[Desktop Entry]\nType=Application\nName=Panel\nExec=panel --preferences\n");
    data.write("applications/c-helper.desktop",
               "[Desktop Entry]\nType=Application\nName=Helper Task\nExec=helper --run\n"
               "NoDisplay=true\n");
    DesktopCatalogue catalogue({data.path()}, {});
    const auto* panel = catalogue.byWindowClass("panel", "Panel");
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->name, "Panel");
    const auto* helper = catalogue.byWindowClass("helper", "Helper");
    ASSERT_TRUE(helper);
    EXPECT_EQ(helper->name, "Helper Task");
}

TEST(DesktopEntries, SessionFoldersFromTheEnvironment) {
    const auto env = [](const char* name) -> std::optional<std::string> {
        const std::string_view n = name;
        if (n == "XDG_DATA_HOME") {
            return xdg + "/home";
        }
        if (n == "XDG_DATA_DIRS") {
            return "relative/share:" + xdg + "/system:";
        }
        if (n == "PATH") {
            return xdg + "/bin:.";
        }
        return std::nullopt;
    };
    auto catalogue = DesktopCatalogue::forSession(env);
    ASSERT_TRUE(catalogue.byId("org.example.Agent"));
    EXPECT_EQ(catalogue.byId("org.example.Agent")->name, "Example Agent (mine)");
    EXPECT_FALSE(catalogue.byId("hidden-by-user"));
    ASSERT_TRUE(catalogue.byId("firefox-esr"));
    EXPECT_EQ(catalogue.byId("firefox-esr")->binaries,
              std::vector<std::string>{xdg + "/lib/firefox-esr/firefox-esr"});
}

TEST(RunningAppRegistry, IdentityNeedsTheEntrysProgramOrWindow) {
    Rig rig;
    const auto terminalScope = scope("app-gnome-org.gnome.Terminal-77.scope");
    rig.addProcess(10, xdg + "/lib/terminal/gnome-terminal-server", terminalScope);
    // A browser started from that terminal, and the shell in it.
    rig.addProcess(11, xdg + "/lib/firefox-esr/firefox-esr", terminalScope);
    rig.addProcess(12, "/usr/bin/bash", terminalScope);
    rig.addProcess(13, xdg + "/lib/konsole/konsole",
                   scope("app-kde4\\x2dorg.kde.konsole@3.service"));
    rig.addProcess(14, "/opt/example/agent", scope("app-org.example.Agent@1.service"));
    rig.addProcess(4000, "/usr/bin/velmo", std::nullopt);
    for (const int pid : {10, 11, 12, 13, 14, 4000}) {
        rig.note(pid);
    }
    EXPECT_EQ(rig.idOf(10), "org.gnome.Terminal");
    EXPECT_EQ(rig.idOf(11), "");
    EXPECT_EQ(rig.idOf(12), "");
    EXPECT_EQ(rig.idOf(13), "kde4-org.kde.konsole");
    // Its entry runs a program that is not installed, and it shows no window.
    EXPECT_EQ(rig.idOf(14), "");
    EXPECT_EQ(rig.idOf(4000), ownBundleIdentifier);

    // Once the browser maps a window, its WM_CLASS names it.
    rig.windows.windows = {{0x100, 11, "Navigator", "firefox-esr", false, 0, true}};
    rig.registry.refreshWindows();
    const auto* browser = rig.registry.applicationFor(11);
    ASSERT_TRUE(browser);
    EXPECT_EQ(browser->bundleIdentifier, "firefox-esr");
    EXPECT_EQ(browser->localizedName, "Firefox ESR");
    EXPECT_EQ(browser->icon, "firefox-esr");
    EXPECT_EQ(browser->activationPolicy, ActivationPolicy::regular);
    EXPECT_EQ(browser->desktopFilePath, xdg + "/system/applications/firefox-esr.desktop");

    // A window that matches the unit's entry vouches for the process.
    rig.windows.windows.push_back({0x200, 14, "agent", "org.example.Agent", false, 0, false});
    rig.registry.refreshWindows();
    ASSERT_TRUE(rig.registry.applicationFor(14));
    EXPECT_EQ(rig.registry.applicationFor(14)->activationPolicy, ActivationPolicy::accessory);
}

TEST(RunningAppRegistry, LaunchActivationAndExitEvents) {
    Rig rig;
    const auto firefox = xdg + "/lib/firefox-esr/firefox-esr";
    rig.addProcess(20, firefox, scope("app-gnome-firefox\\x2desr-1.scope"));
    rig.note(20);
    rig.registry.endProcessPass({20});
    rig.sched.runPending();
    EXPECT_TRUE(rig.events.empty()); // apps found on the first pass were not just launched

    rig.addProcess(21, xdg + "/lib/terminal/gnome-terminal-server",
                   scope("app-gnome-org.gnome.Terminal-2.scope"));
    rig.note(21, 100);
    rig.windows.windows = {
        {0x1, 20, "Navigator", "firefox-esr", false, 0, true},
        {0x2, 21, "gnome-terminal-server", "Gnome-terminal-server", false, 0, true}};
    rig.windows.active = 0x2;
    rig.registry.refreshWindows();
    rig.registry.endProcessPass({20, 21});
    ASSERT_TRUE(rig.registry.frontmostApplication());
    EXPECT_EQ(rig.registry.frontmostApplication()->pid, 21);
    rig.windows.active = 0x1;
    rig.registry.refreshWindows();
    rig.registry.refreshWindows(); // no change, no event
    rig.registry.endProcessPass({21});
    EXPECT_TRUE(rig.events.empty()); // delivered on a later pass only
    rig.sched.runPending();
    std::vector<std::pair<AppEventKind, int>> seen;
    for (const auto& e : rig.events) {
        seen.emplace_back(e.kind, e.app.pid);
    }
    EXPECT_EQ(seen, (std::vector<std::pair<AppEventKind, int>>{{AppEventKind::launched, 21},
                                                               {AppEventKind::activated, 21},
                                                               {AppEventKind::activated, 20},
                                                               {AppEventKind::processExited, 20},
                                                               {AppEventKind::terminated, 20}}));
    const auto apps = rig.registry.runningApplications();
    ASSERT_EQ(apps.size(), 1u);
    EXPECT_EQ(apps[0].pid, 21);
}

TEST(RunningAppRegistry, OnScreenWindowsAndPoliteQuit) {
    Rig rig;
    const auto firefox = xdg + "/lib/firefox-esr/firefox-esr";
    const auto unit = scope("app-gnome-firefox\\x2desr-1.scope");
    rig.addProcess(30, firefox, unit); // main process with the window
    rig.addProcess(31, firefox, unit); // a content process without windows
    rig.addProcess(32, xdg + "/lib/terminal/gnome-terminal-server",
                   scope("app-gnome-org.gnome.Terminal-2.scope"));
    rig.addProcess(33, xdg + "/lib/konsole/konsole", scope("app-org.kde.konsole@1.service"));
    rig.addProcess(34, "/usr/bin/xclock", std::nullopt);
    for (const int pid : {30, 31, 32, 33, 34}) {
        rig.note(pid);
    }
    rig.windows.desktop = 1;
    rig.windows.windows = {
        {0x10, 30, "Navigator", "firefox-esr", false, 1, true},
        {0x11, 30, "Navigator", "firefox-esr", true, 1, true},                       // minimised
        {0x20, 32, "gnome-terminal-server", "Gnome-terminal-server", true, 1, true}, // minimised
        {0x30, 33, "konsole", "konsole", false, 0, false},                     // on another desktop
        {0x40, 34, "xclock", "XClock", false, WindowInfo::allDesktops, false}, // sticky
    };
    rig.registry.refreshWindows();
    EXPECT_TRUE(rig.registry.hasWindowList());
    EXPECT_EQ(rig.registry.onScreenWindowOwnerPids(), (std::set<int>{30, 31, 34}));

    // Quitting the browser asks every one of its windows, whichever process it is asked through.
    EXPECT_TRUE(rig.registry.requestQuit(*rig.registry.applicationFor(31)));
    EXPECT_EQ(rig.windows.closed, (std::vector<std::uint32_t>{0x10, 0x11}));
    rig.windows.closed.clear();
    RunningApp windowless;
    windowless.pid = 99;
    windowless.bundleIdentifier = "org.example.Nothing";
    EXPECT_FALSE(rig.registry.requestQuit(windowless));

    // Without a window list nothing is on screen and nothing is asked to quit.
    rig.windows.available = false;
    rig.registry.refreshWindows();
    EXPECT_FALSE(rig.registry.hasWindowList());
    EXPECT_TRUE(rig.registry.onScreenWindowOwnerPids().empty());
    EXPECT_FALSE(rig.registry.requestQuit(*rig.registry.applicationFor(30)));
    EXPECT_TRUE(rig.windows.closed.empty());
    EXPECT_FALSE(rig.registry.frontmostApplication());
}

// One application with three processes and two minimised windows, asked through each of its
// processes as a list of running applications offers them: each window hears one close request.
// A second one could land on a "save changes?" question and lose the user's work.
TEST(RunningAppRegistry, EachWindowIsAskedToCloseOnce) {
    Rig rig;
    const auto firefox = xdg + "/lib/firefox-esr/firefox-esr";
    const auto unit = scope("app-gnome-firefox\\x2desr-1.scope");
    for (const int pid : {60, 61, 62}) {
        rig.addProcess(pid, firefox, unit);
        rig.note(pid);
    }
    rig.windows.windows = {{0x10, 60, "Navigator", "firefox-esr", true, 0, true},
                           {0x11, 61, "Navigator", "firefox-esr", true, 0, false}};
    rig.registry.refreshWindows();
    ASSERT_EQ(rig.registry.runningApplications().size(), 3u);

    for (const auto& app : rig.registry.runningApplications()) {
        EXPECT_TRUE(rig.registry.requestQuit(app)) << app.pid;
    }
    EXPECT_EQ(rig.windows.closed, (std::vector<std::uint32_t>{0x10, 0x11}));

    // A window that went away and a new one of the app: only the new one is asked.
    rig.windows.windows = {{0x11, 61, "Navigator", "firefox-esr", true, 0, false},
                           {0x12, 62, "Navigator", "firefox-esr", true, 0, true}};
    rig.registry.refreshWindows();
    rig.windows.closed.clear();
    EXPECT_TRUE(rig.registry.requestQuit(*rig.registry.applicationFor(60)));
    EXPECT_EQ(rig.windows.closed, (std::vector<std::uint32_t>{0x12}));
}

TEST(RunningAppRegistry, ReusedPidEndsTheOldApp) {
    Rig rig;
    rig.addProcess(40, xdg + "/lib/konsole/konsole",
                   scope("app-kde4\\x2dorg.kde.konsole@1.service"));
    rig.note(40, 1);
    rig.registry.endProcessPass({40});
    rig.addProcess(40, "/usr/bin/sleep", std::nullopt);
    rig.note(40, 2);
    rig.sched.runPending();
    ASSERT_EQ(rig.events.size(), 2u);
    EXPECT_EQ(rig.events[0].kind, AppEventKind::processExited);
    EXPECT_EQ(rig.events[1].kind, AppEventKind::terminated);
    EXPECT_EQ(rig.idOf(40), "");
}

// A browser starts and ends content processes all the time: only the application's first and
// last process make it launched and terminated.
TEST(RunningAppRegistry, LaunchAndExitAreTheApplications) {
    Rig rig;
    const auto firefox = xdg + "/lib/firefox-esr/firefox-esr";
    const auto unit = scope("app-gnome-firefox\\x2desr-1.scope");
    rig.registry.endProcessPass({});
    const auto kinds = [&] {
        rig.sched.runPending();
        std::vector<std::pair<AppEventKind, int>> seen;
        for (const auto& e : rig.events) {
            seen.emplace_back(e.kind, e.app.pid);
        }
        rig.events.clear();
        return seen;
    };
    using Seen = std::vector<std::pair<AppEventKind, int>>;

    rig.addProcess(50, firefox, unit);
    rig.note(50, 1);
    rig.registry.endProcessPass({50});
    EXPECT_EQ(kinds(), (Seen{{AppEventKind::launched, 50}}));

    rig.addProcess(51, firefox, unit);
    rig.addProcess(52, firefox, unit);
    rig.note(51, 2);
    rig.note(52, 3);
    rig.registry.endProcessPass({50, 51, 52});
    EXPECT_EQ(kinds(), Seen{}) << "a process joining a running app is no launch";

    rig.registry.endProcessPass({50, 52});
    EXPECT_EQ(kinds(), (Seen{{AppEventKind::processExited, 51}})) << "the app still runs";

    // The first process may go before the others.
    rig.registry.endProcessPass({52});
    EXPECT_EQ(kinds(), (Seen{{AppEventKind::processExited, 50}}));
    rig.registry.endProcessPass({});
    EXPECT_EQ(kinds(), (Seen{{AppEventKind::processExited, 52}, {AppEventKind::terminated, 52}}));

    // Started again, it is launched again.
    rig.addProcess(53, firefox, unit);
    rig.note(53, 4);
    rig.registry.endProcessPass({53});
    EXPECT_EQ(kinds(), (Seen{{AppEventKind::launched, 53}}));
}
