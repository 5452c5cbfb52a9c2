#include "helper/UnitStateRecord.h"
#include "helperclient/HelperManager.h"
#include "platform/fake/FakeProcessRunner.h"
#include "platform/fake/FakeRunningAppRegistry.h"
#include "platform/fake/FakeServiceRegistry.h"
#include "platform/linux/DesktopCatalogue.h"
#include "platform/linux/DesktopInstalledApps.h"
#include "platform/linux/LinuxProcessTerminator.h"
#include "platform/linux/ProcProcessSource.h"
#include "platform/linux/UnixSocketConnector.h"
#include "protocol/Constants.h"
#include "protocol/OlderCopies.h"
#include "runtime/QtScheduler.h"
#include "runtime/SerialQueue.h"
#include "runtime/UserDefaults.h"
#include "startup/StartupItemService.h"
#include "tests/helper/FakeSystemd.h"
#include "tests/helper/LiveDaemonCore.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/EventLoop.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace velmo::startup {
namespace {

namespace fs = std::filesystem;
using velmo::test::waitUntil;

std::string write(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

std::string entry(const std::string& name, const std::string& exec, const std::string& extra = {}) {
    return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec + "\n" + extra;
}

std::string unitText(const std::string& description, const std::string& exec) {
    return "[Unit]\nDescription=" + description + "\n\n[Service]\nExecStart=" + exec +
           "\n\n[Install]\nWantedBy=multi-user.target\n";
}

// Each file of a folder with its content ("<dir>" for a folder), links followed.
std::map<std::string, std::string> contents(const std::string& folder) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) {
        out[e.path().filename().string()] =
            e.is_directory() ? "<dir>" : velmo::test::readAll(e.path().string());
    }
    return out;
}

// The service on the real scheduler, a real worker and real files, talking to the daemon's own
// server core over a socket in a temporary folder, as the round trip of the helper client does.
// The daemon's two folders, the user's autostart folder, the installed applications and the
// control groups are all temporary folders.
class StartupEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        sources =
            StartupSources::forLinux(folders.dir.file("home/.config/autostart"),
                                     folders.dir.file("home"), [](const char* name) {
                                         return std::string_view(name) == "XDG_CURRENT_DESKTOP"
                                                    ? std::optional<std::string>("GNOME")
                                                    : std::nullopt;
                                     });
        sources.folders[1].path = folders.autostart;
        sources.folders[2].path = folders.units;
        sources.otherUnitFolders = {folders.otherUnits};
        sources.initScriptFolder = folders.initScripts;
        sources.cgroupRoot = folders.dir.file("cgroup");
        fs::create_directories(sources.folders[0].path);
        service = std::make_unique<StartupItemService>(StartupItemService::Dependencies{
            sched, worker, defaults, sources, installed, registry, processTable, runner,
            startupHelper, [] { return std::vector<monitor::ProcessSnapshot>{}; },
            [](const std::optional<std::string>&) {}, FileProbe::system(),
            static_cast<std::uint32_t>(::geteuid()), &terminator});
    }
    void TearDown() override {
        service.reset();
        worker.drain();
        manager.reset();
        daemon.stop();
        // What the worker handed back still waits in the loop: let it end while the scheduler
        // is there, as the app's main does.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents();
    }

    // Runs `action`, then waits until `items` has been published `times` more times and no scan
    // is running.
    bool afterPublishes(int times, const std::function<void()>& action) {
        int published = -1; // the subscription first replays the current value
        auto sub = service->items.subscribe([&](const auto&) { ++published; });
        waitUntil([&] { return published == 0; });
        action();
        return waitUntil([&] { return published >= times && !service->isScanning.get(); }, 8000);
    }
    bool scanned() {
        return afterPublishes(1, [this] { service->startScan(); });
    }
    const StartupItem* item(const std::string& id) const {
        for (const auto& i : service->items.get()) {
            if (i.id == id) {
                return &i;
            }
        }
        return nullptr;
    }

    helper::test::LiveDaemonCore daemon;
    helper::test::ServiceFolders& folders = daemon.folders;

    runtime::QtScheduler sched;
    runtime::SerialQueue worker;
    runtime::MemoryDefaults defaults;
    platform::UnixSocketConnector connector{sched, daemon.socketPath, ::geteuid()};
    platform::FakeServiceRegistry registryOfServices;
    platform::FakeProcessRunner runner{sched};
    std::unique_ptr<helperclient::HelperManager> manager =
        std::make_unique<helperclient::HelperManager>(sched, connector, registryOfServices, runner,
                                                      helperclient::HelperManagerOptions{});
    HelperManagerStartupHelper startupHelper{*manager};
    platform::DesktopCatalogue catalogue{{folders.dir.file("share")}, {}};
    platform::DesktopInstalledApps installed{catalogue};
    platform::FakeRunningAppRegistry registry{sched};
    platform::ProcProcessSource processTable{platform::SysRoot{}};
    platform::LinuxProcessTerminator terminator{platform::SysRoot{}};
    StartupSources sources;
    std::unique_ptr<StartupItemService> service;
};

TEST_F(StartupEndToEnd, APausedSystemEntryRemovedThroughTheDaemonAndUndoneEndsPaused) {
    const auto paused =
        write(folders.autostart + "/chat.desktop.velmo-disabled", entry("Chat", "/usr/bin/chat"));
    ASSERT_TRUE(scanned());
    ASSERT_TRUE(item("chat"));
    const StartupItem chat = *item("chat");
    EXPECT_FALSE(chat.isEnabled);
    EXPECT_FALSE(chat.isUserWritable);

    // The optimistic removal, then the rescan.
    ASSERT_TRUE(afterPublishes(2, [&] { service->remove(chat, true); }));
    EXPECT_FALSE(item("chat"));
    EXPECT_TRUE(fs::exists(folders.autostart + "/chat.desktop.velmo-removed"));
    EXPECT_FALSE(fs::exists(paused));
    EXPECT_FALSE(service->helperUnavailable.get());
    ASSERT_TRUE(service->pendingUndo.get());

    ASSERT_TRUE(afterPublishes(1, [&] { service->undoRemove(*service->pendingUndo.get()); }));
    EXPECT_FALSE(service->pendingUndo.get());
    ASSERT_TRUE(item("chat"));
    EXPECT_TRUE(fs::exists(paused));
    EXPECT_FALSE(fs::exists(folders.autostart + "/chat.desktop.velmo-removed"));
    EXPECT_FALSE(item("chat")->isEnabled) << "back as it was: paused";
}

// A leftover of each of the system's folders beside its stale paused copy, removed and undone
// through the daemon's own core: Remove takes both aside, so the rescan shows one row less and no
// row of the paused copy ("Plain (old)"); Undo brings both back as they were, a paused unit's
// record of whether it ran with its copy.
TEST_F(StartupEndToEnd, ARemovedSystemLeftoverTakesItsPausedCopyAlongAndUndoBringsBoth) {
    helper::test::FakeSystemd systemd{daemon.tools};
    systemd.set("plain.service", {"enabled", "inactive"});
    const std::string gone = folders.dir.file("opt/gone/run");
    write(folders.autostart + "/plain.desktop", entry("Plain", gone));
    write(folders.autostart + "/plain.desktop.velmo-disabled", entry("Plain (old)", gone));
    const auto unit = write(folders.units + "/plain.service", unitText("Plain", gone));
    write(unit + ".velmo-disabled", unitText("Plain (old)", gone));
    fs::create_directories(folders.units + "/multi-user.target.wants");
    fs::create_symlink(unit, folders.units + "/multi-user.target.wants/plain.service");
    // The copy was paused while it ran.
    ASSERT_TRUE(
        helper::UnitStateRecord(folders.state).save("plain.service.velmo-disabled", {true, false}));
    const auto named = [this](const std::string& name) {
        return std::count_if(service->items.get().begin(), service->items.get().end(),
                             [&](const StartupItem& i) { return i.displayName == name; });
    };
    ASSERT_TRUE(scanned());
    const auto rows = service->items.get().size();
    EXPECT_EQ(service->leftovers().size(), 2u);
    EXPECT_EQ(named("Plain (old)"), 0);

    for (const auto& [entryID, folder, file] :
         {std::tuple(std::string("plain"), folders.autostart, std::string("plain.desktop")),
          std::tuple(std::string("plain.service"), folders.units, std::string("plain.service"))}) {
        // clang 14 cannot capture a structured binding in a lambda.
        const std::string& id = entryID;
        SCOPED_TRACE(id);
        const auto before = contents(folder);
        const auto recordsBefore = contents(folders.state);
        ASSERT_TRUE(item(id));
        ASSERT_TRUE(item(id)->isLeftover);
        ASSERT_TRUE(afterPublishes(2, [&] { service->remove(*item(id), true); }));
        EXPECT_FALSE(service->helperUnavailable.get());
        EXPECT_FALSE(item(id));
        EXPECT_EQ(service->items.get().size(), rows - 1) << "removed once, gone";
        EXPECT_EQ(named("Plain (old)"), 0);
        EXPECT_FALSE(fs::exists(folder + "/" + file + ".velmo-disabled"));
        EXPECT_EQ(velmo::test::readAll(folder + "/" + file + ".velmo-disabled.velmo-removed"),
                  before.at(file + ".velmo-disabled"));

        ASSERT_TRUE(service->pendingUndo.get());
        ASSERT_TRUE(afterPublishes(1, [&] { service->undoRemove(*service->pendingUndo.get()); }));
        EXPECT_FALSE(service->helperUnavailable.get());
        EXPECT_EQ(contents(folder), before);
        EXPECT_EQ(contents(folders.state), recordsBefore);
        EXPECT_EQ(service->items.get().size(), rows);
        ASSERT_TRUE(item(id));
        EXPECT_TRUE(item(id)->isEnabled);
    }
    EXPECT_EQ(contents(folders.state), (std::map<std::string, std::string>{
                                           {"plain.service.velmo-disabled.state", "active\n"}}));
    EXPECT_EQ(systemd.active("plain.service"), "inactive") << "it was not running";
}

// An older removal's backup of the paused copy lies in the system's folder (Velmo quit during
// that removal's undo window). The daemon puts no copy aside over it, so a later removal takes the
// entry alone; its undo brings back the entry alone, and once its undo window passes nothing is
// deleted: the older backup, the paused copy and this removal's own backup all stay.
TEST_F(StartupEndToEnd, ASystemRemovalLeavesAnOlderRemovalsBackupAlone) {
    const std::string gone = folders.dir.file("opt/gone/run");
    write(folders.autostart + "/plain.desktop", entry("Plain", gone));
    write(folders.autostart + "/plain.desktop.velmo-disabled", entry("Plain (paused)", gone));
    write(folders.autostart + "/plain.desktop.velmo-disabled.velmo-removed",
          entry("Plain (older)", gone));
    const auto before = contents(folders.autostart);
    ASSERT_TRUE(scanned());
    for (const bool undo : {true, false}) {
        SCOPED_TRACE(undo ? "undone" : "committed");
        ASSERT_TRUE(item("plain"));
        ASSERT_TRUE(afterPublishes(2, [&] { service->remove(*item("plain"), true); }));
        EXPECT_FALSE(service->helperUnavailable.get());
        ASSERT_TRUE(service->pendingUndo.get());
        const auto action = *service->pendingUndo.get();
        if (undo) {
            ASSERT_TRUE(afterPublishes(1, [&] { service->undoRemove(action); }));
            EXPECT_EQ(contents(folders.autostart), before);
        } else {
            service->commitRemoval(action);
            worker.drain(); // whatever the commit left for the worker is done
            auto after = before;
            after["plain.desktop.velmo-removed"] = after["plain.desktop"];
            after.erase("plain.desktop");
            EXPECT_EQ(contents(folders.autostart), after);
        }
    }
}

// The daemon answers a move with a refusal (a folder lies under the paused name): the client
// tells it apart from no answer, so it is said as the refusal it is, and nothing is reinstalled.
TEST_F(StartupEndToEnd, AHelpersRefusalIsNoReasonToReinstall) {
    const auto file = write(folders.autostart + "/chat.desktop", entry("Chat", "/usr/bin/chat"));
    fs::create_directories(file + ".velmo-disabled");
    ASSERT_TRUE(scanned());
    ASSERT_TRUE(item("chat"));
    const StartupItem chat = *item("chat");
    ASSERT_TRUE(afterPublishes(2, [&] { service->setEnabled(false, chat, true); }));
    ASSERT_TRUE(waitUntil([&] { return service->helperUnavailable.get().has_value(); }, 5000));
    const auto failure = *service->helperUnavailable.get();
    EXPECT_EQ(failure.reason, StartupItemService::HelperUnavailable::Reason::refused);
    EXPECT_EQ(failure.change, StartupItemService::HelperUnavailable::Change::pause);
    EXPECT_TRUE(failure.detail.starts_with("Move failed") || failure.detail.starts_with("Rejected"))
        << "the daemon's own words: " << failure.detail;
    EXPECT_FALSE(service->pendingUndo.get());
    EXPECT_TRUE(fs::exists(file));
    EXPECT_TRUE(item("chat")->isEnabled);
    EXPECT_EQ(
        std::count(registryOfServices.calls.begin(), registryOfServices.calls.end(), "register"), 0)
        << "no reinstall";
}

// Disable on a system entry beside an older, different paused copy: the app sends its one move,
// and the older copy is kept as NAME.velmo-old rather than written over. The package writes a
// new copy while it is paused, again: each Disable keeps the copy it paused before under a name
// of its own. Only with every such name taken is it refused, and the toast's detail says which
// files to clean up, and where.
TEST_F(StartupEndToEnd, ASystemEntrysOlderPausedCopyIsKept) {
    const auto file =
        write(folders.autostart + "/notes-sync.desktop", entry("Notes Sync", "/usr/bin/notes"));
    write(file + ".velmo-disabled", entry("Notes Sync (older)", "/usr/bin/notes"));
    ASSERT_TRUE(scanned());
    ASSERT_TRUE(item("notes-sync"));
    ASSERT_TRUE(item("notes-sync")->isEnabled);
    const StartupItem notes = *item("notes-sync");
    ASSERT_TRUE(afterPublishes(2, [&] { service->setEnabled(false, notes, true); }));
    EXPECT_FALSE(service->helperUnavailable.get());
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(velmo::test::readAll(file + ".velmo-disabled"),
              entry("Notes Sync", "/usr/bin/notes"));
    EXPECT_EQ(velmo::test::readAll(folders.autostart + "/notes-sync.desktop.velmo-old"),
              entry("Notes Sync (older)", "/usr/bin/notes"));
    ASSERT_TRUE(item("notes-sync"));
    EXPECT_FALSE(item("notes-sync")->isEnabled);

    const auto older = [&](int number) {
        return folders.autostart + "/" + protocol::oldCopyNameOf("notes-sync.desktop", number);
    };
    const auto pauseTheNewCopy = [&](const std::string& version) {
        write(file, entry("Notes Sync " + version, "/usr/bin/notes"));
        ASSERT_TRUE(scanned());
        ASSERT_TRUE(item("notes-sync"));
        ASSERT_TRUE(item("notes-sync")->isEnabled);
        const StartupItem again = *item("notes-sync");
        ASSERT_TRUE(afterPublishes(2, [&] { service->setEnabled(false, again, true); }));
    };
    pauseTheNewCopy("2");
    EXPECT_FALSE(service->helperUnavailable.get());
    EXPECT_EQ(velmo::test::readAll(older(2)), entry("Notes Sync", "/usr/bin/notes"));
    EXPECT_EQ(velmo::test::readAll(file + ".velmo-disabled"),
              entry("Notes Sync 2", "/usr/bin/notes"));
    EXPECT_FALSE(item("notes-sync")->isEnabled);

    for (int number = 3; number <= protocol::kMaxOlderCopies; ++number) {
        write(older(number), "kept by hand\n");
    }
    pauseTheNewCopy("3");
    ASSERT_TRUE(waitUntil([&] { return service->helperUnavailable.get().has_value(); }, 5000));
    EXPECT_EQ(service->helperUnavailable.get()->detail,
              "Move failed: notes-sync.desktop.velmo-disabled cannot be kept aside: " +
                  folders.autostart +
                  " already keeps 99 older copies of notes-sync.desktop "
                  "(notes-sync.desktop.velmo-old to notes-sync.desktop.velmo-old.99): delete "
                  "those no longer needed, then try again");
    EXPECT_EQ(velmo::test::readAll(file), entry("Notes Sync 3", "/usr/bin/notes"));
    EXPECT_EQ(velmo::test::readAll(file + ".velmo-disabled"),
              entry("Notes Sync 2", "/usr/bin/notes"));
    EXPECT_TRUE(item("notes-sync")->isEnabled);
}

TEST_F(StartupEndToEnd, TheToastsApproveAsksEvenWhileTheLaunchCheckRuns) {
    manager->setLaunchCheckRunning(true);
    startupHelper.openApproval();
    EXPECT_TRUE(manager->approvalRunning());
    // The prompt ends, so nothing is left waiting on it.
    runner.finishNext();
    EXPECT_TRUE(test::waitUntil([this] { return !manager->approvalRunning(); }, 5000));
}

TEST_F(StartupEndToEnd, ThePausedAppComesBackWithUndo) {
    const std::string autostart = sources.folders[0].path;
    write(autostart + "/com.qv.velmo.desktop", entry("Velmo", "/usr/bin/velmo"));
    write(autostart + "/org.gnome.Evolution-alarm-notify.desktop",
          entry("Evolution Alarm Notify", "/usr/libexec/evolution-alarm-notify",
                "X-GNOME-Autostart-Phase=Applications\n"));
    const auto chatEntry = write(autostart + "/chat.desktop", entry("Chat", "chat --hidden"));
    const auto app = write(folders.dir.file("share/applications/chat.desktop"),
                           entry("Chat Messenger", "/usr/bin/chat", "Icon=chat\n"));
    ASSERT_TRUE(scanned());
    ASSERT_EQ(service->items.get().size(), 1u);
    EXPECT_EQ(service->hiddenSystemCount.get(), 2);
    const StartupItem chat = service->items.get().front();
    EXPECT_EQ(chat.id, "chat");
    EXPECT_EQ(chat.appURL, app);
    EXPECT_EQ(chat.displayName, "Chat Messenger");
    EXPECT_TRUE(chat.isUserWritable);

    service->setEnabled(false, chat, true);
    EXPECT_FALSE(service->items.get().front().isEnabled);
    ASSERT_TRUE(waitUntil(
        [&] { return fs::exists(chatEntry + ".velmo-disabled") && !service->isScanning.get(); },
        5000));
    EXPECT_FALSE(fs::exists(chatEntry));
    ASSERT_TRUE(service->pendingUndo.get());

    service->undoPause(*service->pendingUndo.get());
    EXPECT_FALSE(service->pendingUndo.get());
    ASSERT_TRUE(
        waitUntil([&] { return fs::exists(chatEntry) && !service->isScanning.get(); }, 5000));
    EXPECT_FALSE(fs::exists(chatEntry + ".velmo-disabled"));
    ASSERT_TRUE(waitUntil([&] { return item("chat") && item("chat")->isEnabled; }, 5000));
    EXPECT_EQ(velmo::test::readAll(chatEntry), entry("Chat", "chat --hidden"));
}

// A windowless program started from the user's autostart entry, on the real /proc: Quit finds no
// window to ask, so it sends the program's process SIGTERM, and the rescan shows it ended.
TEST_F(StartupEndToEnd, QuitEndsAWindowlessProgramStartedFromItsEntry) {
    const std::string applet = folders.dir.file("bin/tray-applet");
    fs::create_directories(fs::path(applet).parent_path());
    fs::copy_file(fs::canonical("/bin/sleep"), applet);
    write(sources.folders[0].path + "/tray-applet.desktop", entry("Tray Applet", applet + " 60"));
    test::ChildProcess running(applet, {"60"});
    ASSERT_TRUE(running.started());

    ASSERT_TRUE(scanned());
    ASSERT_TRUE(item("tray-applet"));
    const StartupItem found = *item("tray-applet");
    ASSERT_TRUE(found.isRunning);
    ASSERT_EQ(found.runningAppBundleID, "tray-applet");

    ASSERT_TRUE(afterPublishes(1, [&] { service->quit(found); }));
    const auto status = running.exitWithin(std::chrono::seconds(5));
    ASSERT_TRUE(status) << "still running";
    ASSERT_TRUE(WIFSIGNALED(*status));
    EXPECT_EQ(WTERMSIG(*status), SIGTERM);
    ASSERT_EQ(registry.quitRequests.size(), 1u) << "its windows were asked first";
    ASSERT_TRUE(item("tray-applet"));
    EXPECT_FALSE(item("tray-applet")->isRunning);
}

} // namespace
} // namespace velmo::startup
