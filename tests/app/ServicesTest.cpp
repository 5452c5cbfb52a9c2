#include "app/Services.h"
#include "core/StateKeys.h"
#include "diagnostics/Diagnostics.h"
#include "platform/fake/FakePlatform.h"
#include "runtime/ManualScheduler.h"
#include "tests/support/TempDir.h"
#include "windows/settings/SettingsAboutBody.h"
#include "windows/settings/VelmoSettingsView.h"

#include <QTest>
#include <filesystem>
#include <gtest/gtest.h>

using namespace velmo;
using namespace std::chrono_literals;

namespace {

// The whole app's services over a machine in memory, in virtual time.
struct Wiring : ::testing::Test {
    test::TempDir dir;
    runtime::ManualScheduler sched;
    platform::FakePlatform platform{sched};
    diagnostics::Diagnostics diagnostics{sched, platform.desktop(), diagnosticsOptions()};

    diagnostics::Diagnostics::Options diagnosticsOptions() const {
        diagnostics::Diagnostics::Options o;
        o.logFolder = dir.file("log");
        o.crashReportsFolder = dir.file("reports");
        return o;
    }

    // A critical memory pressure and a processor at its hot trip: the ring's worst case.
    void strainTheMachine() {
        platform::MemoryReading r;
        platform::MemInfo m;
        m.total = 16ULL << 30;
        m.free = 1ULL << 30;
        m.available = 2ULL << 30;
        r.memInfo = m;
        r.vmStat = platform::VmStat{};
        r.pressure = platform::PressureStall{20, 12};
        platform.memoryFake.reading = r;
        platform.thermalFake.thermalZones = {
            {"x86_pkg_temp", 100'000, {{platform::TripKind::hot, 95'000}}}};
    }
};

TEST_F(Wiring, AMonitorPassReachesThePublishedValuesAndANudgeTheNotifier) {
    platform.defaultsFake.set("gentleNudges", true);
    strainTheMachine();
    app::Services services(sched, platform, diagnostics);

    services.monitor().refresh();
    sched.advance(0ms);
    EXPECT_EQ(platform.memoryFake.reads, 1);
    EXPECT_EQ(services.monitor().memory.get().pressureLevel,
              monitor::MemoryPressureLevel::critical);
    EXPECT_DOUBLE_EQ(services.monitor().ringProgress.get(), 1.0);

    // What the launch sequence does with every sample.
    services.nudges().evaluate(services.monitor().ringProgress.get(), services.settings());
    sched.advance(0ms);
    ASSERT_EQ(platform.notifierFake.posted.size(), 1u);
    EXPECT_EQ(platform.notifierFake.posted[0].category, shell::NudgeNotifier::kCategoryID);
}

TEST_F(Wiring, EveryServiceActsOnThePlatformItWasGiven) {
    app::Services services(sched, platform, diagnostics);

    // The settings live in the platform's store.
    services.settings().idleThresholdMinutes.set(30);
    EXPECT_EQ(platform.defaultsFake.integer("idleThresholdMinutes"), 30);

    // The quitter asks the platform's registry.
    platform::RunningApp hidden;
    hidden.pid = 40;
    hidden.bundleIdentifier = "org.example.Editor";
    hidden.localizedName = "Editor";
    platform.runningAppsFake.apps = {hidden};
    platform.runningAppsFake.windowList = true;
    services.quitter().quitHiddenApps();
    ASSERT_EQ(platform.runningAppsFake.quitRequests.size(), 1u);
    EXPECT_EQ(platform.runningAppsFake.quitRequests[0].bundleIdentifier, "org.example.Editor");

    // The nudges registered their categories with the platform's notifier when built.
    EXPECT_EQ(platform.notifierFake.categoryUpdates, 1);
    // This build checks for no updates unless the platform offers a checker.
    EXPECT_FALSE(services.updater().isConfigured());
}

// The tray's tip keeps its text while the popover is open (a tray host would show it again over
// the popover) and takes the ring's as the popover closes.
TEST_F(Wiring, TheTraysTipWaitsForThePopoverToClose) {
    platform.defaultsFake.set(core::kHasCompletedOnboardingKey, true);
    platform.defaultsFake.set(core::kHasSeenDoneScreenKey, true);
    app::Services services(sched, platform, diagnostics);
    services.statusItem().update();
    const std::string calm = platform.statusItemFake.toolTipText;
    ASSERT_FALSE(calm.empty());

    services.popover().open();
    strainTheMachine();
    services.monitor().refresh();
    sched.advance(0ms);
    services.statusItem().update();
    EXPECT_EQ(platform.statusItemFake.toolTipText, calm);

    services.popover().requestClose();
    sched.advance(1s);
    ASSERT_FALSE(services.popover().isShown());
    EXPECT_EQ(platform.statusItemFake.toolTipText,
              app::StatusItemController::accessibilityText(services.monitor().ringProgress.get(),
                                                           services.onboarding().isFinished()));
    EXPECT_NE(platform.statusItemFake.toolTipText, calm);
}

// The crash-report window offers what the crash capture left in the diagnostics' pending folder,
// mails it through the platform's opener to the support address and files it beside that folder.
TEST_F(Wiring, TheCrashReportWindowSendsWhatTheCrashCaptureLeft) {
    auto options = app::ServicesOptions::forThisProcess();
    options.crashMail = {"help@velmo.test", "1.2", "7"};
    app::Services services(sched, platform, diagnostics, options);
    const std::string name = "2025-03-04T05-06-07.890Z.txt";
    dir.write("reports/pending/" + name, "Summary\n-------\nFatal signal SIGSEGV (11)\n");
    auto& window = services.crashReportWindow();
    window.showPendingReport();
    ASSERT_TRUE(window.currentReport());
    EXPECT_EQ(window.currentReport()->summary, "Fatal signal SIGSEGV (11)");
    window.handleSend();
    ASSERT_EQ(platform.desktopFake.opened.size(), 1u);
    EXPECT_TRUE(platform.desktopFake.opened[0].starts_with("mailto:help@velmo.test?"));
    EXPECT_TRUE(std::filesystem::exists(dir.file("reports/sent/" + name)));
    EXPECT_FALSE(std::filesystem::exists(dir.file("reports/pending/" + name)));
}

TEST_F(Wiring, UpdatesAreConfiguredExactlyWhenThePlatformHasAChecker) {
    platform.updatesConfigured = true;
    app::Services services(sched, platform, diagnostics);
    EXPECT_TRUE(services.updater().isConfigured());
}

TEST_F(Wiring, TheSettingsWindowShowsTheSettingsViewAndItsQuitEndsTheAppTheShellsWay) {
    int quits = 0;
    app::ServicesOptions options = app::ServicesOptions::forThisProcess();
    options.quit = [&quits] { ++quits; };
    app::Services services(sched, platform, diagnostics, options);
    services.settingsWindow().show(core::VelmoSettingsTab::about);
    ASSERT_NE(services.settingsWindow().window(), nullptr);
    windows::VelmoSettingsView* view = nullptr;
    for (auto* child : services.settingsWindow().window()->findChildren<QWidget*>()) {
        view = view ? view : dynamic_cast<windows::VelmoSettingsView*>(child);
    }
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->selectedTab(), core::VelmoSettingsTab::about);

    // A second show while open switches the view it already has.
    services.settingsWindow().show(core::VelmoSettingsTab::screen);
    sched.runPending();
    EXPECT_EQ(view->selectedTab(), core::VelmoSettingsTab::screen);
    EXPECT_EQ(platform.announcerFake.announced, std::vector<std::string>{"Screen settings"});

    services.settingsWindow().show(core::VelmoSettingsTab::about);
    sched.advance(1s);
    auto* about = dynamic_cast<windows::SettingsAboutBody*>(view->tabContent());
    ASSERT_NE(about, nullptr);
    QTest::mouseClick(&about->quitButton(), Qt::LeftButton);
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(services.delegate().terminating());
    services.settingsWindow().window()->close();
}

// The startup items' service: the user's autostart folder the process was given, the daemon's
// own folders, and the desktop's startup settings for entries it manages.
TEST_F(Wiring, TheStartupItemsServiceIsBuiltOverTheGivenFolders) {
    auto options = app::ServicesOptions::forThisProcess();
    options.env = [](const char*) -> std::optional<std::string> { return std::nullopt; };
    options.autostartFolder = dir.file("autostart");
    app::Services services(sched, platform, diagnostics, options);
    auto& startup = services.startupItems();

    const auto& folders = startup.sources().folders;
    ASSERT_EQ(folders.size(), 3u);
    EXPECT_EQ(folders[0].path, dir.file("autostart"));
    EXPECT_EQ(folders[0].changer, startup::EntryChanger::app);
    EXPECT_EQ(folders[1].path, "/etc/xdg/autostart");
    EXPECT_EQ(folders[2].path, "/etc/systemd/system");
    EXPECT_EQ(folders[2].changer, startup::EntryChanger::helper);

    startup::StartupItem managed;
    managed.id = "org.example.Managed";
    startup.setEnabled(false, managed, true);
    EXPECT_EQ(platform.desktopFake.revealed, std::vector<std::string>{dir.file("autostart")});
    EXPECT_FALSE(startup.pendingUndo.get());
}

} // namespace
