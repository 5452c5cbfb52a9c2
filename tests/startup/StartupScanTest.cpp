/*
 * Scans temporary folders laid out like launchd's (the user's folder, two system folders and a
 * background-task store) and like a Linux session's (the user's autostart folder, the system's
 * autostart folder and a unit folder). The scans run through a StartupRig whose service works in
 * virtual time, and the tests check which items appear, how duplicates merge and who may change
 * each item. Fixture helpers only build paths and write bytes; each test writes files, calls
 * rig.scan() and reads items back by id. scanStartupFolder, mergeCandidates, collectCandidates and
 * runLaunchctl are also called directly, with no service.
 */
#include "protocol/Constants.h"
#include "protocol/OlderCopies.h"
#include "startup/EntryFiles.h"
#include "startup/FolderScan.h"
#include "startup/RawCandidate.h"
#include "tests/startup/StartupRig.h"
#include "tests/support/BookmarkWriter.h"
#include "tests/support/BtmStoreBuilder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace velmo::startup::test {
namespace {

namespace fs = std::filesystem;
using velmo::test::TempDir;

// The launchd layout below a temporary root: the user's LaunchAgents and the two system folders.
class LaunchdScan : public ::testing::Test {
protected:
    // Every source folder is created up front, so a test only writes files; a test that needs a
    // folder missing removes it.
    LaunchdScan() : rig(StartupSources::forLaunchd(root.file("home"), root.path())) {
        for (const auto& f : rig.sources.folders) {
            fs::create_directories(f.path);
        }
    }
    // Folder 0 is the user's, 1 and 2 are the two system folders; agents() and daemons() name them
    // by that order.
    std::string user(const std::string& name) { return rig.sources.folders[0].path + "/" + name; }
    std::string agents(const std::string& name) { return rig.sources.folders[1].path + "/" + name; }
    std::string daemons(const std::string& name) {
        return rig.sources.folders[2].path + "/" + name;
    }
    // Parent folders are made first, and the stream is binary, so test bytes, even malformed ones,
    // land unchanged.
    static void write(const std::string& path, const std::string& bytes) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // An app bundle below the root, and its path.
    std::string app(const std::string& relative, const std::string& identifier,
                    const std::string& name) {
        const std::string path = root.file(relative);
        // Only Contents/Info.plist is written, which is enough for the scan to read the identifier
        // and name.
        write(path + "/Contents/Info.plist", infoPlist(identifier, name));
        return path;
    }
    void writeStore(const std::vector<std::pair<std::string, bool>>& apps) {
        velmo::test::BtmStoreBuilder store;
        for (const auto& [path, enabled] : apps) {
            std::vector<std::string> components;
            // Iterating a path yields "/" as its first element, so it is skipped and the bookmark
            // gets only the named components.
            for (const auto& part : fs::path(path)) {
                if (part != "/") {
                    components.push_back(part.string());
                }
            }
            velmo::test::BtmContainerPlan plan;
            plan.bookmark = velmo::test::makeBookmark(components);
            // userElection 0 stands for enabled here and 1 for disabled, matching the enabled flag
            // each test passes.
            plan.userElection = enabled ? 0 : 1;
            store.add(plan);
        }
        // The whole store is written in one go at sources.storePath, replacing any earlier one.
        write(rig.sources.storePath, store.bytes());
    }

    TempDir root;
    StartupRig rig;
};

// The user's paused copy wins over the system copy: one item, disabled, user-writable, with the
// plist path reported without the suffix. Timing still reads startsWithMac from the user's file's
// RunAtLoad.
TEST_F(LaunchdScan, OneLabelInTwoFoldersIsOneItemFromTheUsersFolder) {
    write(user("com.example.sync.plist.velmo-disabled"),
          launchdPlist("com.example.sync", "/opt/sync", true));
    write(agents("com.example.sync.plist"), launchdPlist("com.example.sync", "/usr/bin/other"));
    rig.scan();
    ASSERT_EQ(rig.ids(), std::vector<std::string>{"com.example.sync"});
    const auto& item = *rig.item("com.example.sync");
    EXPECT_FALSE(item.isEnabled);
    EXPECT_TRUE(item.isUserWritable);
    EXPECT_EQ(item.source, StartupItem::Source::userLinked);
    EXPECT_EQ(item.plistURL, user("com.example.sync.plist"));
    EXPECT_EQ(item.timing, StartupItem::Timing::startsWithMac);
    EXPECT_EQ(item.installerName, "you");
}

// The list has RunAtLoad false, yet the item starts at login, because an enabled store entry of
// the same identifier merges into it. The name and appURL come from the installed app, and
// plistURL comes from the list.
TEST_F(LaunchdScan, AListAndAStoredAppOfOneIdentifierRegisterAtLogin) {
    const auto foo = app("Applications/Foo.app", "com.example.foo", "Foo");
    write(agents("com.example.foo.plist"), launchdPlist("com.example.foo", "/bin/true", false));
    writeStore({{foo, true}});
    rig.installed.byIdentifier["com.example.foo"] = {"com.example.foo", "Foo", foo};
    rig.scan();
    ASSERT_EQ(rig.ids(), std::vector<std::string>{"com.example.foo"});
    const auto& item = *rig.item("com.example.foo");
    EXPECT_EQ(item.timing, StartupItem::Timing::startsWithMac);
    EXPECT_EQ(item.plistURL, agents("com.example.foo.plist"));
    EXPECT_EQ(item.displayName, "Foo");
    EXPECT_EQ(item.appURL, foo);
}

// A store item has no plist and is autoInstalled; its enabled state comes from the store's
// election.
TEST_F(LaunchdScan, StoredAppsAndTheirHelpersAreNamedByTheirBundles) {
    const auto foo = app("Applications/Foo.app", "com.example.foo", "Foo");
    const auto gone = root.file("Applications/Gone.app");
    writeStore({{foo, false}, {gone, true}});
    rig.scan();
    // The bookmark to a deleted app resolves nowhere: the container is dropped.
    ASSERT_EQ(rig.ids(), std::vector<std::string>{"com.example.foo"});
    const auto& item = *rig.item("com.example.foo");
    EXPECT_FALSE(item.isEnabled);
    EXPECT_FALSE(item.plistURL);
    EXPECT_EQ(item.source, StartupItem::Source::autoInstalled);

    // A system-managed item only opens the desktop's settings; removing it does nothing.
    rig.service().setEnabled(true, item, true);
    rig.service().remove(item, true);
    EXPECT_EQ(rig.openedStartupSettings, 1);
    EXPECT_FALSE(rig.service().pendingUndo.get());
    EXPECT_EQ(rig.service().items.get().size(), 1u);
}

TEST_F(LaunchdScan, HiddenIdentifiersAreDroppedAndCountedWhereverTheyAre) {
    // Matching is by prefix, ignoring case, and needs the boundary the prefix gives: a longer name
    // after a dot-ended prefix is hidden, but one that merely shares the letters, or has the words
    // in another order, is not.
    for (const char* id : {"com.apple.Safari.helper", "COM.APPLE.X", "org.ssh-agent",
                           "org.ssh-agent2", "com.qv.velmo.helper", "com.amazon.webservices.a"}) {
        EXPECT_TRUE(isHiddenIdentifier(id)) << id;
    }
    for (const char* id : {"com.applesauce.agent", "org.ssh", "com.qv.vel", "apple.com"}) {
        EXPECT_FALSE(isHiddenIdentifier(id)) << id;
    }
    // The same hidden label in two folders, plus a stored app with it, counts three times, so each
    // occurrence is counted, not each identifier.
    write(user("a.plist"), launchdPlist("com.apple.Thing"));
    write(daemons("b.plist"), launchdPlist("com.apple.Thing"));
    write(agents("c.plist"), launchdPlist("com.applesauce.agent"));
    writeStore({{app("Applications/T.app", "com.apple.Thing", "T"), true}});
    rig.scan();
    EXPECT_EQ(rig.ids(), std::vector<std::string>{"com.applesauce.agent"});
    EXPECT_EQ(rig.service().hiddenSystemCount.get(), 3);
    // The store still reads as loaded with one container even though that container's app is
    // hidden.
    EXPECT_EQ(rig.service().btmStatus.get(), StartupItemService::BTMStatus::loaded(1));
}

// One file per case in its own folder. With no Label, the identifier is the file name less
// ".plist"; with the paused suffix only that suffix is stripped, so ".plist" stays. Program beats
// ProgramArguments, and only a leading string argument becomes the program. Removed or older
// copies, dotfiles, an upper-case extension, broken XML and a non-dictionary root give no
// candidate.
TEST_F(LaunchdScan, NamesKeysAndSuffixes) {
    struct Case {
        std::string file;
        std::string bytes;
        std::optional<std::string> id; // none: no candidate
        std::optional<std::string> program = std::nullopt;
        bool enabled = true;
    };
    const Case cases[] = {
        {"x.plist", launchdPlist(""), "x"},
        {"x.plist.velmo-disabled", launchdPlist(""), "x.plist", std::nullopt, false},
        {"y.plist", launchdPlist("y", "", false, "<key>ProgramArguments</key><array></array>"),
         "y"},
        {"z.plist",
         launchdPlist("z", "", false,
                      "<key>ProgramArguments</key><array><integer>1</integer></array>"),
         "z"},
        {"w.plist",
         launchdPlist("w", "/bin/first", false,
                      "<key>ProgramArguments</key><array><string>/bin/second</string>"
                      "</array>"),
         "w", "/bin/first"},
        {"v.plist",
         launchdPlist("v", "", false,
                      "<key>ProgramArguments</key><array><string>/bin/v</string>"
                      "<string>--x</string></array>"),
         "v", "/bin/v"},
        {"r.plist.velmo-removed", launchdPlist("r"), std::nullopt},
        {protocol::oldCopyNameOf("o.plist"), launchdPlist("o"), std::nullopt},
        {protocol::oldCopyNameOf("o.plist", 2), launchdPlist("o"), std::nullopt},
        {".hidden.plist", launchdPlist("h"), std::nullopt},
        {"u.PLIST", launchdPlist("u"), std::nullopt},
        {"broken.plist", "<plist><dict><key>Label", std::nullopt},
        {"array.plist", "<plist version=\"1.0\"><array/></plist>", std::nullopt},
    };
    for (const auto& c : cases) {
        TempDir folder;
        write(folder.file(c.file), c.bytes);
        // The folder is described by hand, so scanStartupFolder reads it without the service or
        // the rig's own folders.
        const StartupFolder f{folder.path(), EntryFormat::launchdPlist, EntryChanger::app,
                              StartupItem::Source::userLinked};
        const auto found = scanStartupFolder(f, rig.sources);
        if (!c.id) {
            EXPECT_TRUE(found.empty()) << c.file;
            continue;
        }
        ASSERT_EQ(found.size(), 1u) << c.file;
        EXPECT_EQ(found[0].identifier, *c.id) << c.file;
        EXPECT_EQ(found[0].programPath, c.program) << c.file;
        EXPECT_EQ(found[0].isEnabled, c.enabled) << c.file;
    }
}

// With a system folder deleted, the other two still give their items and the scan still ends.
TEST_F(LaunchdScan, AMissingFolderIsSkipped) {
    fs::remove_all(rig.sources.folders[2].path);
    write(user("a.plist"), launchdPlist("com.example.a"));
    write(agents("b.plist"), launchdPlist("com.example.b"));
    rig.scan();
    EXPECT_EQ(rig.ids().size(), 2u);
    EXPECT_FALSE(rig.service().isScanning.get());
}

// The output comes back whatever the exit code. Output that is not valid text comes back empty,
// and a run that could not start gives nullopt.
TEST_F(LaunchdScan, LaunchctlOutputIsReturnedWhateverTheExitAndEmptyWhenNotText) {
    struct Case {
        platform::ProcessResult result;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {{true, 0, "loaded\n"}, "loaded\n"},
        {{true, 5, "Load failed: 5: Input/output error\n"}, "Load failed: 5: Input/output error\n"},
        {{true, 0, std::string("caf\xC3", 4)}, ""},
        {{false, -1, ""}, std::nullopt},
    };
    for (const auto& c : cases) {
        // The outer optional tells a task that never finished from one that finished with nullopt.
        std::optional<std::optional<std::string>> out;
        auto capture = [](runtime::Task<std::optional<std::string>> t,
                          std::optional<std::optional<std::string>>* o) -> runtime::Task<> {
            *o = co_await std::move(t);
        };
        std::vector<std::string> arguments{"load", "/x.plist"};
        capture(rig.service().runLaunchctl(std::move(arguments)), &out);
        // The fake runner holds the launchctl run until finishNext supplies its result; settle
        // then resumes the awaiting coroutine.
        rig.runner.finishNext(c.result);
        rig.settle();
        ASSERT_TRUE(out);
        EXPECT_EQ(*out, c.expected);
    }
    // One run per case, each through /bin/launchctl with the arguments unchanged.
    ASSERT_EQ(rig.runner.runs.size(), 4u);
    EXPECT_EQ(rig.runner.runs[0].program, "/bin/launchctl");
    EXPECT_EQ(rig.runner.runs[0].arguments, (std::vector<std::string>{"load", "/x.plist"}));
}

// The user's autostart folder and the daemon's two folders below a temporary root.
class LinuxScan : public ::testing::Test {
protected:
    LinuxScan() : rig(StartupRig::linuxSources(root)) {}

    std::string user(const std::string& name) { return rig.sources.folders[0].path + "/" + name; }
    std::string xdg(const std::string& name) { return rig.sources.folders[1].path + "/" + name; }
    std::string units(const std::string& name) { return rig.sources.folders[2].path + "/" + name; }
    static std::string write(const std::string& path, const std::string& bytes) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // Links the unit into multi-user.target.wants, the way enabling it makes it start at boot.
    void enable(const std::string& unit) {
        fs::create_directories(units("multi-user.target.wants"));
        fs::create_symlink(units(unit), units("multi-user.target.wants/" + unit));
    }

    TempDir root;
    StartupRig rig;
};

// The app's own entry, a session component marked with an autostart phase, and a polkit agent are
// hidden and counted.
TEST_F(LinuxScan, VelmosOwnEntryAndTheDesktopsComponentsAreHiddenAndCounted) {
    write(user("com.qv.velmo.desktop"), desktopEntry("Velmo", "/usr/bin/velmo"));
    write(xdg("org.gnome.SettingsDaemon.Power.desktop"),
          desktopEntry("Power", "/usr/libexec/gsd-power",
                       "X-GNOME-Autostart-Phase=Initialization\n"));
    write(xdg("polkit-agent.desktop"), desktopEntry("Agent", "/usr/lib/polkit-agent"));
    write(xdg("kde-only.desktop"), desktopEntry("KDE", "/usr/bin/k", "OnlyShowIn=KDE;\n"));
    write(xdg("not-gnome.desktop"), desktopEntry("Not", "/usr/bin/n", "NotShowIn=GNOME;\n"));
    write(xdg("broken.desktop"), "[Desktop Entry\nExec=x\n");
    // The header plus kMaxEntryBytes filler puts the file over the size limit, so it is skipped
    // like the malformed one.
    write(xdg("huge.desktop"),
          desktopEntry("Huge", "/usr/bin/h") + std::string(kMaxEntryBytes, '#'));
    write(xdg("chat.desktop"), desktopEntry("Chat", "/usr/bin/chat"));
    rig.scan();
    // Entries for another desktop are not this session's at all: neither shown nor counted.
    EXPECT_EQ(rig.ids(), std::vector<std::string>{"chat"});
    EXPECT_EQ(rig.service().hiddenSystemCount.get(), 3);
}

// Files in the user's folder can be changed by the user; system files cannot. Where the user's
// file shadows a system one of the same name, the item has no plist, so there is no single file to
// move. A paused system file is reported under its enabled name.
TEST_F(LinuxScan, WhoChangesEachEntry) {
    write(user("mine.desktop"), desktopEntry("Mine", "/bin/true"));
    write(user("off.desktop"),
          desktopEntry("Off", "/bin/true", "X-GNOME-Autostart-enabled=false\n"));
    write(user("shadow.desktop"), desktopEntry("Shadow", "/bin/true", "Hidden=true\n"));
    write(xdg("shadow.desktop"), desktopEntry("Shadowed", "/bin/true"));
    write(user("both.desktop"), desktopEntry("Both", "/bin/true"));
    write(xdg("both.desktop"), desktopEntry("Both", "/bin/true"));
    write(xdg("sys.desktop"), desktopEntry("Sys", "/bin/true"));
    write(xdg("paused.desktop.velmo-disabled"), desktopEntry("Paused", "/bin/true"));
    write(xdg("with space.desktop"), desktopEntry("Spaced", "/bin/true"));
    write(xdg("real.desktop"), desktopEntry("Real", "/bin/true"));
    fs::create_symlink(xdg("real.desktop"), xdg("linked.desktop"));
    fs::create_symlink(user("mine.desktop"), user("mylink.desktop"));
    // Put back by a reinstall beside the copy Velmo paused: the file under the enabled name is
    // what starts at login, or what its keys keep from starting.
    write(user("back.desktop.velmo-disabled"), desktopEntry("Back (old)", "/bin/true"));
    write(user("back.desktop"), desktopEntry("Back", "/bin/true"));
    write(xdg("sysback.desktop.velmo-disabled"), desktopEntry("Sysback (old)", "/bin/true"));
    write(xdg("sysback.desktop"), desktopEntry("Sysback", "/bin/true"));
    write(xdg("sysoff.desktop.velmo-disabled"), desktopEntry("Sysoff (old)", "/bin/true"));
    write(xdg("sysoff.desktop"), desktopEntry("Sysoff", "/bin/true", "Hidden=true\n"));
    // Older copies kept aside, under any of their names, are the user's to restore by hand, never
    // entries, nor copies of the entries they were kept from.
    for (const int number : {1, 2, protocol::kMaxOlderCopies}) {
        write(user(protocol::oldCopyNameOf("kept.desktop", number)),
              desktopEntry("Kept", "/bin/true"));
        write(user(protocol::oldCopyNameOf("back.desktop", number)),
              desktopEntry("Back (older)", "/bin/true"));
        write(xdg(protocol::oldCopyNameOf("back.desktop", number)),
              desktopEntry("Back (oldest)", "/bin/true"));
        write(xdg(protocol::oldCopyNameOf("sys.desktop", number)),
              desktopEntry("Sys", "/bin/true"));
        write(units(protocol::oldCopyNameOf("kept.service", number)),
              unitFile("Kept", "/bin/true"));
    }
    // The link points at a unit that only exists as older copies, so no item may come of it.
    enable("kept.service");
    rig.scan();

    struct Expect {
        std::string id;
        std::optional<std::string> plist;
        bool enabled;
        bool userWritable;
        bool offByKeys = false;
    };
    const Expect expected[] = {
        {"mine", user("mine.desktop"), true, true},
        {"mylink", user("mylink.desktop"), true, true},
        // Switched off by its keys: the desktop switches it on; the app can only move it aside.
        {"off", user("off.desktop"), false, true, true},
        {"shadow", std::nullopt, false, false}, // the user's file hides the system's
        {"both", std::nullopt, true, false},
        {"sys", xdg("sys.desktop"), true, false},
        {"paused", xdg("paused.desktop"), false, false},
        {"with space", std::nullopt, true, false}, // a name the daemon refuses
        {"real", xdg("real.desktop"), true, false},
        {"back", user("back.desktop"), true, true},
        {"sysback", xdg("sysback.desktop"), true, false},
        {"sysoff", std::nullopt, false, false},
    };
    for (const auto& e : expected) {
        const auto* item = rig.item(e.id);
        ASSERT_TRUE(item) << e.id;
        EXPECT_EQ(item->plistURL, e.plist) << e.id;
        EXPECT_EQ(item->isEnabled, e.enabled) << e.id;
        EXPECT_EQ(item->isUserWritable, e.userWritable) << e.id;
        EXPECT_EQ(item->switchedOffByKeys, e.offByKeys) << e.id;
        EXPECT_EQ(item->timing, StartupItem::Timing::startsWithMac) << e.id;
    }
    EXPECT_EQ(rig.item("back")->displayName, "Back");
    EXPECT_EQ(rig.item("sysback")->displayName, "Sysback");
    EXPECT_FALSE(rig.item("linked")) << "a link in a system folder is never read";
    // Exactly the expected ids: no older copy, shadowed twin or system-folder link adds an item.
    EXPECT_EQ(rig.ids().size(), std::size(expected));
}

// Every unit is the system's, never user-writable and never a running app. A unit is located only
// when it is an ordinary, unmasked file in the unit folder: an override of a vendor unit, an
// instance of a vendor template, or the replacement of an init script is not. A template and a
// unit linked to /dev/null give no item at all.
TEST_F(LinuxScan, UnitsTheDaemonWouldNotMoveAreTheSystems) {
    write(units("backup.service"), unitFile("Nightly backup", "-/opt/backup/bin/backupd --quiet"));
    enable("backup.service");
    write(units("idle.service"), unitFile("Not enabled", "/usr/bin/idle"));
    write(units("masked.service"), "");
    enable("masked.service");
    write(root.file("usr/lib/systemd/system/cups.service"), unitFile("Vendor", "/usr/sbin/cupsd"));
    write(units("cups.service"), unitFile("Local copy", "/usr/sbin/cupsd"));
    enable("cups.service");
    write(root.file("usr/lib/systemd/system/getty@.service"), unitFile("Getty", "/sbin/agetty"));
    write(units("getty@tty9.service"), unitFile("Getty 9", "/sbin/agetty"));
    enable("getty@tty9.service");
    // Replaces an init script: no generated twin while it is there, but one once it is gone.
    write(root.file("etc/init.d/lpd"), "#!/bin/sh\n");
    write(units("lpd.service"), unitFile("Printer daemon", "/usr/sbin/lpd"));
    enable("lpd.service");
    write(units("paused.service.velmo-disabled"), unitFile("Paused", "/usr/bin/paused"));
    write(units("tmpl@.service"), unitFile("Template", "/usr/bin/t"));
    write(units("homebin.service"), unitFile("Specifier", "%h/bin/x"));
    enable("homebin.service");
    // Backslash continuations join lines, so the description reads "Long description". The program
    // after an env wrapper and its assignments is the one reported.
    write(units("continued.service"),
          "[Unit]\nDescription=Long \\\n  description\n; a comment\n[Service]\n"
          "ExecStart=/usr/bin/env FOO=1 \\\n    /opt/c/run --flag\n");
    enable("continued.service");
    fs::create_symlink("/dev/null", units("gone.service"));
    rig.scan();

    struct Expect {
        std::string id;
        bool located;
        bool atLogin;
        std::optional<std::string> program;
    };
    // Units are listed by their file names.
    const Expect expected[] = {
        {"backup.service", true, true, "/opt/backup/bin/backupd"},
        {"idle.service", false, false, "/usr/bin/idle"},
        {"masked.service", false, true, std::nullopt},
        {"cups.service", false, true, "/usr/sbin/cupsd"},
        {"getty@tty9.service", false, true, "/sbin/agetty"},
        {"lpd.service", false, true, "/usr/sbin/lpd"},
        {"paused.service", true, false, "/usr/bin/paused"},
        {"homebin.service", true, true, std::nullopt},
        {"continued.service", true, true, "/opt/c/run"},
    };
    for (const auto& e : expected) {
        const auto* item = rig.item(e.id);
        ASSERT_TRUE(item) << e.id;
        EXPECT_EQ(item->plistURL.has_value(), e.located) << e.id;
        EXPECT_EQ(item->timing == StartupItem::Timing::startsWithMac, e.atLogin) << e.id;
        EXPECT_FALSE(item->isUserWritable) << e.id;
        EXPECT_FALSE(item->runningAppBundleID) << e.id;
    }
    EXPECT_EQ(rig.item("backup.service")->displayName, "Nightly backup");
    EXPECT_EQ(rig.item("continued.service")->displayName, "Long description");
    EXPECT_FALSE(rig.item("paused.service")->isEnabled);
    EXPECT_FALSE(rig.item("tmpl@.service"));
    EXPECT_FALSE(rig.item("gone.service"));
    EXPECT_EQ(rig.ids().size(), std::size(expected));

    // Items do not carry the program path, so the unit folder is scanned again directly to check
    // each candidate's program.
    const StartupFolder folder = rig.sources.folders[2];
    for (const auto& c : scanStartupFolder(folder, rig.sources)) {
        for (const auto& e : expected) {
            // itemIdentifier gives a unit its file name, so candidates are matched to the table by
            // that.
            if (itemIdentifier(c) == e.id) {
                EXPECT_EQ(c.programPath, e.program) << e.id;
            }
        }
    }
}

// PATH points at root/bin, so a bare command is resolved there. A leftover is only an absolute
// path that is missing and not on an unmounted volume below the media root.
TEST_F(LinuxScan, ProgramsOnThePathAndOnVolumesThatAreAway) {
    write(root.file("bin/tool"), "#!/bin/sh\n");
    fs::permissions(root.file("bin/tool"), fs::perms::owner_all);
    write(user("tool.desktop"), desktopEntry("Tool", "tool --daemon"));
    write(user("unknown.desktop"), desktopEntry("Unknown", "no-such-tool"));
    write(user("gone.desktop"), desktopEntry("Gone", root.file("opt/gone/run")));
    write(user("away.desktop"), desktopEntry("Away", root.file("media/usb/app/run")));
    rig.scan();
    EXPECT_FALSE(rig.item("tool")->isLeftover);
    EXPECT_FALSE(rig.item("unknown")->isLeftover) << "a bare name that is not found is no proof";
    EXPECT_TRUE(rig.item("gone")->isLeftover);
    EXPECT_FALSE(rig.item("away")->isLeftover) << "nothing is mounted below the media root";
    const auto c = scanStartupFolder(rig.sources.folders[0], rig.sources);
    const auto tool =
        std::find_if(c.begin(), c.end(), [](auto& x) { return x.identifier == "tool"; });
    ASSERT_NE(tool, c.end());
    // The candidate carries the resolved absolute path, not the bare name from Exec.
    EXPECT_EQ(tool->programPath, root.file("bin/tool"));

    // Once the volume is there, a missing program on it is gone.
    rig.files.volumeMounted = [](const std::string&, const std::string&) { return true; };
    StartupRig mounted(rig.sources);
    mounted.files = rig.files;
    mounted.scan();
    EXPECT_TRUE(mounted.item("away")->isLeftover);
}

// The first candidate's file, source and enabled state are kept. Fields it lacks, the name hint
// and program, come from the second, and registration at login is set if either has it.
TEST(CandidateMerge, KeepsTheFirstAndCombinesTheFlags) {
    RawCandidate first;
    first.identifier = "x";
    first.plistURL = "/a/x.plist";
    first.isEnabled = false;
    first.source = StartupItem::Source::userLinked;
    first.plistIsUserWritable = true;
    RawCandidate second;
    second.identifier = "x";
    second.displayNameHint = "X";
    second.programPath = "/b/x";
    second.plistURL = "/b/x.plist";
    second.registersAtLogin = true;
    const auto merged = mergeCandidates(first, second);
    EXPECT_EQ(merged.plistURL, "/a/x.plist");
    EXPECT_EQ(merged.displayNameHint, "X");
    EXPECT_EQ(merged.programPath, "/b/x");
    EXPECT_FALSE(merged.isEnabled);
    EXPECT_TRUE(merged.registersAtLogin);
    EXPECT_TRUE(merged.plistIsUserWritable);
    EXPECT_EQ(merged.source, StartupItem::Source::userLinked);
    // With no first candidate, the result is the second unchanged.
    EXPECT_EQ(mergeCandidates(std::nullopt, second), second);

    // What is known of a file comes with it.
    RawCandidate fileless = second;
    fileless.plistURL.reset();
    RawCandidate offByKeys = first;
    offByKeys.switchedOffByKeys = true;
    // switchedOffByKeys belongs to a file: a fileless first takes the flag with the second's file,
    // but a first with its own file keeps its own.
    EXPECT_TRUE(mergeCandidates(fileless, offByKeys).switchedOffByKeys);
    EXPECT_FALSE(mergeCandidates(second, offByKeys).switchedOffByKeys);
}

TEST(CandidateMerge, AUnitIsAKindOfItsOwn) {
    RawCandidate entry;
    entry.identifier = "foo";
    entry.isEnabled = false;
    RawCandidate unit;
    unit.identifier = "foo";
    unit.unitName = "foo.service";
    unit.plistURL = "/etc/systemd/system/foo.service";
    // The two equal entries merge into one, and the unit stays separate and in order, because a
    // candidate with a unitName is identified by that name.
    const auto collected = collectCandidates({entry, unit, entry}, {});
    ASSERT_EQ(collected.merged.size(), 2u);
    EXPECT_EQ(collected.merged[0], entry);
    EXPECT_EQ(collected.merged[1], unit);
    EXPECT_EQ(itemIdentifier(collected.merged[0]), "foo");
    EXPECT_EQ(itemIdentifier(collected.merged[1]), "foo.service");
}

} // namespace
} // namespace velmo::startup::test
