#include "protocol/Constants.h"
#include "protocol/OlderCopies.h"
#include "startup/HelperToastTimer.h"
#include "tests/startup/StartupRig.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RunningApps.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace velmo::startup::test {
namespace {

namespace fs = std::filesystem;
using velmo::test::TempDir;
using Kind = StartupItemService::UndoAction::Kind;
using Reason = StartupItemService::HelperUnavailable::Reason;

std::string write(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

std::set<std::string> listing(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) {
        names.insert(e.path().filename().string());
    }
    return names;
}

// File change times follow the kernel's coarse clock: waits until a file changed now reads as
// changed after `path`, so a rename made next is told apart from it.
void changeTimePasses(const std::string& path) {
    struct stat before {};
    ASSERT_EQ(::lstat(path.c_str(), &before), 0);
    const std::string probe = path + ".probe";
    for (int i = 0; i < 2000; ++i) {
        write(probe, "");
        struct stat now {};
        ::lstat(probe.c_str(), &now);
        fs::remove(probe);
        if (now.st_ctim.tv_sec != before.st_ctim.tv_sec ||
            now.st_ctim.tv_nsec > before.st_ctim.tv_nsec) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    FAIL() << "the change time never moved on";
}

// Desktop entries in the user's folder (renamed by the app) and in the system's folder (renamed
// through the fake helper), on real files in virtual time.
class DesktopActions : public ::testing::Test {
protected:
    DesktopActions() : rig(StartupRig::linuxSources(root)) {}

    std::string user(const std::string& name) { return rig.sources.folders[0].path + "/" + name; }
    std::string xdg(const std::string& name) { return rig.sources.folders[1].path + "/" + name; }
    std::string units(const std::string& name) { return rig.sources.folders[2].path + "/" + name; }
    void enable(const std::string& unit) {
        fs::create_directories(units("multi-user.target.wants"));
        fs::create_symlink(units(unit), units("multi-user.target.wants/" + unit));
    }
    const StartupItem* named(const std::string& displayName) {
        for (const auto& i : service().items.get()) {
            if (i.displayName == displayName) {
                return &i;
            }
        }
        return nullptr;
    }
    std::set<std::string> leftoverNames() {
        std::set<std::string> names;
        for (const auto& i : service().leftovers()) {
            names.insert(i.displayName);
        }
        return names;
    }
    StartupItem scanned(const std::string& id) {
        rig.scan();
        const auto* item = rig.item(id);
        EXPECT_TRUE(item) << id;
        return item ? *item : StartupItem{};
    }
    StartupItemService& service() { return rig.service(); }

    TempDir root;
    StartupRig rig;
};

TEST_F(DesktopActions, PauseShowsAtOnceThenRenamesAndRescans) {
    write(user("chat.desktop"), desktopEntry("Chat", "/usr/bin/chat"));
    const auto chat = scanned("chat");
    service().setEnabled(false, chat, true);

    EXPECT_FALSE(rig.item("chat")->isEnabled) << "optimistic";
    ASSERT_TRUE(service().pendingUndo.get());
    EXPECT_EQ(service().pendingUndo.get()->kind, Kind::paused);
    EXPECT_EQ(service().pendingUndo.get()->itemID, "chat");
    EXPECT_TRUE(fs::exists(user("chat.desktop"))) << "the disk follows in the background";
    rig.settle();
    EXPECT_EQ(listing(rig.sources.folders[0].path),
              (std::set<std::string>{"chat.desktop.velmo-disabled"}));
    EXPECT_TRUE(rig.runner.runs.empty()) << "desktop entries need no launchctl";
    EXPECT_FALSE(rig.item("chat")->isEnabled);
    EXPECT_EQ(rig.item("chat")->plistURL, user("chat.desktop"));

    // Re-enabling records no undo and brings the file back.
    service().setEnabled(true, *rig.item("chat"), true);
    EXPECT_EQ(service().pendingUndo.get()->kind, Kind::paused) << "the pause's undo stays";
    rig.settle();
    EXPECT_EQ(listing(rig.sources.folders[0].path), (std::set<std::string>{"chat.desktop"}));
    EXPECT_TRUE(rig.item("chat")->isEnabled);
}

TEST_F(DesktopActions, APausedEntryRemovedAndUndoneComesBackPaused) {
    write(user("chat.desktop.velmo-disabled"), desktopEntry("Chat", "/usr/bin/chat"));
    const auto chat = scanned("chat");
    ASSERT_FALSE(chat.isEnabled);
    service().remove(chat, true);
    EXPECT_FALSE(rig.item("chat"));
    rig.settle();
    EXPECT_EQ(listing(rig.sources.folders[0].path),
              (std::set<std::string>{"chat.desktop.velmo-removed"}));
    EXPECT_FALSE(rig.item("chat")) << "removed, not paused: it no longer shows";

    const auto undo = *service().pendingUndo.get();
    EXPECT_TRUE(undo.wasPaused);
    EXPECT_EQ(undo.removedFromURL, user("chat.desktop"));
    service().undoRemove(undo);
    rig.settle();
    EXPECT_EQ(listing(rig.sources.folders[0].path),
              (std::set<std::string>{"chat.desktop.velmo-disabled"}));
    ASSERT_TRUE(rig.item("chat"));
    EXPECT_FALSE(rig.item("chat")->isEnabled);
    EXPECT_FALSE(service().pendingUndo.get());
}

TEST_F(DesktopActions, ReenablingBesideANewEntryLeavesBoth) {
    write(user("chat.desktop.velmo-disabled"), desktopEntry("Chat", "/usr/bin/chat"));
    const auto chat = scanned("chat");
    // Meanwhile the app wrote a fresh entry of its own.
    write(user("chat.desktop"), desktopEntry("Chat (new)", "/usr/bin/chat"));
    service().setEnabled(true, chat, false);
    rig.settle();
    EXPECT_EQ(listing(rig.sources.folders[0].path),
              (std::set<std::string>{"chat.desktop", "chat.desktop.velmo-disabled"}));
    EXPECT_TRUE(service().helperUnavailable.get()) << "said, not silently dropped";
    EXPECT_EQ(velmo::test::readAll(user("chat.desktop")),
              desktopEntry("Chat (new)", "/usr/bin/chat"));
}

// A reinstall put the entry back beside the copy Velmo paused: Disable pauses the entry that
// starts at login in place of that stale copy, in each kind of folder, and Enable brings it back.
// A linked entry's old copy is a link: only the link goes, never the file it points to.
TEST_F(DesktopActions, AnEntryBackBesideItsPausedCopyPausesOverIt) {
    struct Case {
        const char* name;
        int folder;
        std::string file;
        bool link;
        std::vector<std::string> helperCalls;
    };
    const Case cases[] = {
        {"the user's entry", 0, "chat.desktop", false, {}},
        {"the user's link", 0, "chat.desktop", true, {}},
        {"a system entry",
         1,
         "chat.desktop",
         false,
         {"ready?", "move chat.desktop -> chat.desktop.velmo-disabled", "ready?",
          "move chat.desktop.velmo-disabled -> chat.desktop"}},
        {"a system unit",
         2,
         "chat.service",
         false,
         {"ready?", "move chat.service -> chat.service.velmo-disabled", "ready?",
          "move chat.service.velmo-disabled -> chat.service"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir caseRoot;
        StartupRig r(StartupRig::linuxSources(caseRoot));
        const std::string folder = r.sources.folders[static_cast<std::size_t>(c.folder)].path;
        const std::string entry = folder + "/" + c.file;
        const std::string paused = entry + ".velmo-disabled";
        const bool unit = c.folder == 2;
        const auto text = [unit](const std::string& name) {
            return unit ? unitFile(name, "/bin/true") : desktopEntry(name, "/bin/true");
        };
        const std::string fresh = caseRoot.write("opt/fresh", text("Chat"));
        const std::string stale = caseRoot.write("opt/stale", text("Chat (old)"));
        if (c.link) {
            fs::create_symlink(stale, paused);
            fs::create_symlink(fresh, entry);
        } else {
            write(paused, text("Chat (old)"));
            write(entry, text("Chat"));
        }
        if (unit) {
            fs::create_directories(folder + "/multi-user.target.wants");
            fs::create_symlink(entry, folder + "/multi-user.target.wants/chat.service");
        }
        const std::string id = unit ? "chat.service" : "chat";
        r.scan();
        ASSERT_EQ(r.ids(), std::vector<std::string>{id});
        const StartupItem back = *r.item(id);
        EXPECT_TRUE(back.isEnabled);
        EXPECT_EQ(back.plistURL, entry);
        EXPECT_EQ(back.displayName, "Chat");

        r.service().setEnabled(false, back, true);
        r.settle();
        EXPECT_FALSE(fs::exists(fs::symlink_status(entry)));
        EXPECT_EQ(velmo::test::readAll(paused), text("Chat"));
        EXPECT_EQ(fs::is_symlink(paused), c.link);
        EXPECT_EQ(velmo::test::readAll(stale), text("Chat (old)")) << "only the link went";
        ASSERT_TRUE(r.item(id));
        EXPECT_FALSE(r.item(id)->isEnabled);
        EXPECT_FALSE(r.service().helperUnavailable.get());

        r.service().setEnabled(true, *r.item(id), false);
        r.settle();
        EXPECT_FALSE(fs::exists(fs::symlink_status(paused)));
        EXPECT_EQ(velmo::test::readAll(entry), text("Chat"));
        EXPECT_TRUE(r.item(id)->isEnabled);
        EXPECT_EQ(r.helper.calls, c.helperCalls);
        EXPECT_FALSE(r.service().helperUnavailable.get());
    }
}

// One desktop entry id in the user's folder and the system's, as the session treats it: a file
// under the enabled name in the user's folder shadows the system's, and a paused copy shadows
// nothing. The row reads enabled exactly when the file the session reads starts; Disable or
// Enable (whichever the row offers) moves the file that decides it, the user's by the app and
// the system's through the helper, and the row then reads the other way.
TEST_F(DesktopActions, AnEntryInBothFoldersReadsAsTheSessionStartsIt) {
    enum Copy { none, enabled, paused, switchedOff };
    struct Case {
        const char* name;
        Copy user;
        Copy system;
        bool reads; // enabled
        // After the row's one action, each folder's listing; empty when it moves nothing and
        // opens the desktop's settings instead.
        std::set<std::string> userAfter;
        std::set<std::string> systemAfter;
        std::vector<std::string> helperCalls;
    };
    const std::string file = "chat.desktop";
    const std::string aside = "chat.desktop.velmo-disabled";
    const Case cases[] = {
        // The user's file starts; the system's paused copy shadows nothing and stays paused.
        {"user enabled, system paused", enabled, paused, true, {aside}, {aside}, {}},
        // The system's entry starts: Disable pauses it through the helper.
        {"user paused, system enabled",
         paused,
         enabled,
         true,
         {aside},
         {aside},
         {"ready?", "move chat.desktop -> chat.desktop.velmo-disabled"}},
        // Nothing starts: Enable brings back the copy paused last (the user's here), which then
        // shadows the other.
        {"user paused, system paused", paused, paused, false, {file}, {aside}, {}},
        // The system's file is switched off by its keys: the user's copy back shadows it.
        {"user paused, system switched off", paused, switchedOff, false, {file}, {file}, {}},
        // Moving the user's file aside would start the system's: the desktop's settings.
        {"user enabled, system enabled", enabled, enabled, true, {}, {}, {}},
        {"system only",
         none,
         enabled,
         true,
         {},
         {aside},
         {"ready?", "move chat.desktop -> chat.desktop.velmo-disabled"}},
        {"user only", enabled, none, true, {aside}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir caseRoot;
        StartupRig r(StartupRig::linuxSources(caseRoot));
        const std::string userFolder = r.sources.folders[0].path;
        const std::string systemFolder = r.sources.folders[1].path;
        const auto place = [&](const std::string& folder, Copy copy, const std::string& name) {
            if (copy == none) {
                return;
            }
            write(folder + "/" + (copy == paused ? aside : file),
                  desktopEntry(name, "/bin/true", copy == switchedOff ? "Hidden=true\n" : ""));
        };
        place(systemFolder, c.system, "Chat");
        if (c.system == paused) {
            changeTimePasses(systemFolder + "/" + aside);
        }
        place(userFolder, c.user, "Chat (mine)");
        r.scan();
        ASSERT_EQ(r.ids(), std::vector<std::string>{"chat"});
        const StartupItem row = *r.item("chat");
        EXPECT_EQ(row.isEnabled, c.reads);

        const auto userBefore = listing(userFolder);
        const auto systemBefore = listing(systemFolder);
        r.service().setEnabled(!row.isEnabled, row, true);
        r.settle();
        const bool moves = !c.userAfter.empty() || !c.systemAfter.empty();
        EXPECT_EQ(listing(userFolder), moves ? c.userAfter : userBefore);
        EXPECT_EQ(listing(systemFolder), moves ? c.systemAfter : systemBefore);
        EXPECT_EQ(r.helper.calls, c.helperCalls);
        EXPECT_EQ(r.openedStartupSettings, moves ? 0 : 1);
        EXPECT_FALSE(r.service().helperUnavailable.get());
        ASSERT_TRUE(r.item("chat"));
        EXPECT_EQ(r.item("chat")->isEnabled, moves ? !c.reads : c.reads) << "reads as it starts";
    }
}

// The undo of a pause brings back the very file paused, though once every copy is paused the
// row's own Enable would bring back the user's.
TEST_F(DesktopActions, UndoingAPauseBringsBackTheFilePaused) {
    write(user("chat.desktop.velmo-disabled"), desktopEntry("Chat (mine)", "/bin/true"));
    write(xdg("chat.desktop"), desktopEntry("Chat", "/bin/true"));
    service().setEnabled(false, scanned("chat"), true);
    rig.settle();
    ASSERT_FALSE(rig.item("chat")->isEnabled);
    ASSERT_TRUE(service().pendingUndo.get());
    EXPECT_EQ(service().pendingUndo.get()->pausedURL, xdg("chat.desktop"));

    service().undoPause(*service().pendingUndo.get());
    rig.settle();
    EXPECT_EQ(listing(rig.sources.folders[1].path), (std::set<std::string>{"chat.desktop"}));
    EXPECT_EQ(listing(rig.sources.folders[0].path),
              (std::set<std::string>{"chat.desktop.velmo-disabled"}));
    EXPECT_TRUE(rig.item("chat")->isEnabled);
    EXPECT_EQ(rig.item("chat")->displayName, "Chat");
}

// Enable right after Disable gives back what that Disable paused. Another program left a paused
// copy in the user's folder beside an enabled system entry of the same name; Disable pauses the
// system's, and with two paused copies the row is the one paused last, saying whose it is.
TEST_F(DesktopActions, EnableRightAfterDisableGivesBackWhatItPaused) {
    struct Case {
        const char* name;
        std::size_t olderIn;  // the folder of the copy paused long ago
        std::size_t pausedIn; // the folder whose entry Disable pauses
        const char* rowName;  // once both are paused
    };
    const Case cases[] = {
        {"the system's paused after the user's", 0, 1, "Chat"},
        {"the user's paused after the system's", 1, 0, "Chat (mine)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir caseRoot;
        StartupRig r(StartupRig::linuxSources(caseRoot));
        const auto name = [](std::size_t folder) { return folder == 0 ? "Chat (mine)" : "Chat"; };
        const std::string older = r.sources.folders[c.olderIn].path + "/chat.desktop";
        const std::string paused = r.sources.folders[c.pausedIn].path + "/chat.desktop";
        write(older + ".velmo-disabled", desktopEntry(name(c.olderIn), "/bin/true"));
        write(paused, desktopEntry(name(c.pausedIn), "/bin/true"));
        changeTimePasses(older + ".velmo-disabled");
        r.scan();
        ASSERT_TRUE(r.item("chat"));
        ASSERT_TRUE(r.item("chat")->isEnabled);
        EXPECT_EQ(r.item("chat")->displayName, name(c.pausedIn));

        r.service().setEnabled(false, *r.item("chat"), false);
        r.settle();
        ASSERT_FALSE(r.item("chat")->isEnabled);
        EXPECT_EQ(r.item("chat")->displayName, c.rowName);
        EXPECT_EQ(r.item("chat")->entryFile, paused + ".velmo-disabled");
        // Its text says whose copy it is ("You installed this" for the user's own).
        EXPECT_EQ(r.item("chat")->source == StartupItem::Source::userLinked, c.pausedIn == 0);

        r.service().setEnabled(true, *r.item("chat"), false);
        r.settle();
        EXPECT_TRUE(fs::exists(paused));
        EXPECT_TRUE(fs::exists(older + ".velmo-disabled")) << "the older copy stays paused";
        ASSERT_TRUE(r.item("chat"));
        EXPECT_TRUE(r.item("chat")->isEnabled);
        EXPECT_EQ(r.item("chat")->displayName, name(c.pausedIn));
        EXPECT_FALSE(r.service().helperUnavailable.get());
    }
}

// A copy already under the name a pause or a removal moves the entry to is replaced only when
// it holds the same; a different one is kept under the first older-copy name free (NAME.velmo-old,
// NAME.velmo-old.2 ...), none of them ever replaced, so the entry can always be paused again; only
// with every one of those names taken does nothing move, and the toast's detail says which.
TEST_F(DesktopActions, NoPausedOrRemovedCopyIsWrittenOver) {
    using Change = StartupItemService::HelperUnavailable::Change;
    using Kept = std::vector<std::string>; // older copies 1, 2 ...
    const std::string current = desktopEntry("Notes Sync", "/bin/true");
    const std::string older = desktopEntry("Notes Sync (older)", "/bin/true");
    const std::string oldest = desktopEntry("Notes Sync (oldest)", "/bin/true");
    const Kept full(protocol::kMaxOlderCopies, oldest);
    struct Case {
        const char* name;
        bool remove;
        std::string inTheWay;
        Kept kept;
        Kept keptAfter;
        bool moved;
    };
    const Case cases[] = {
        {"a pause over an older copy", false, older, {}, {older}, true},
        {"a pause over the same copy", false, current, {}, {}, true},
        {"a pause over a copy already kept", false, older, {older}, {older}, true},
        {"a removal over an older backup", true, older, {}, {older}, true},
        {"a pause with another older copy kept", false, older, {oldest}, {oldest, older}, true},
        {"a removal with another older copy kept", true, older, {oldest}, {oldest, older}, true},
        {"a pause with every older-copy name taken", false, older, full, full, false},
        {"a removal with every older-copy name taken", true, older, full, full, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir caseRoot;
        StartupRig r(StartupRig::linuxSources(caseRoot));
        const std::string folder = r.sources.folders[0].path;
        const std::string entry = folder + "/notes-sync.desktop";
        const std::string target = entry + (c.remove ? ".velmo-removed" : ".velmo-disabled");
        const auto kept = [&](std::size_t i) {
            return folder + "/" +
                   protocol::oldCopyNameOf("notes-sync.desktop", static_cast<int>(i) + 1);
        };
        write(entry, current);
        write(target, c.inTheWay);
        for (std::size_t i = 0; i < c.kept.size(); ++i) {
            write(kept(i), c.kept[i]);
        }
        r.scan();
        ASSERT_TRUE(r.item("notes-sync"));
        if (c.remove) {
            r.service().remove(*r.item("notes-sync"), true);
        } else {
            r.service().setEnabled(false, *r.item("notes-sync"), true);
        }
        r.settle();
        EXPECT_EQ(velmo::test::readAll(target), c.moved ? current : c.inTheWay);
        EXPECT_EQ(fs::exists(entry), !c.moved);
        for (std::size_t i = 0; i < c.keptAfter.size(); ++i) {
            EXPECT_EQ(velmo::test::readAll(kept(i)), c.keptAfter[i]) << i + 1;
        }
        EXPECT_FALSE(fs::exists(kept(c.keptAfter.size())));
        const auto& failure = r.service().helperUnavailable.get();
        ASSERT_EQ(failure.has_value(), !c.moved);
        EXPECT_EQ(r.service().pendingUndo.get().has_value(), c.moved);
        if (failure) {
            EXPECT_EQ(failure->change, c.remove ? Change::remove : Change::pause);
            EXPECT_EQ(failure->detail,
                      fs::path(target).filename().string() + " cannot be kept aside: " + folder +
                          " already keeps 99 older copies of notes-sync.desktop "
                          "(notes-sync.desktop.velmo-old to notes-sync.desktop.velmo-old.99): "
                          "delete those no longer needed, then try again");
        }
    }
}

// A leftover beside its own stale paused copy: Remove takes the copy along, so it does not come
// back as a leftover of its own; the undo brings both back, and the commit deletes both.
TEST_F(DesktopActions, RemovingALeftoverTakesItsPausedCopyAlong) {
    const std::string gone = root.file("opt/gone/run");
    write(user("plain.desktop.velmo-disabled"), desktopEntry("Plain (old)", gone));
    write(user("plain.desktop"), desktopEntry("Plain", gone));
    rig.scan();
    ASSERT_EQ(leftoverNames(), (std::set<std::string>{"Plain"}));
    service().remove(*rig.item("plain"), true);
    rig.settle();
    EXPECT_TRUE(service().leftovers().empty()) << "removed once, gone";
    EXPECT_FALSE(rig.item("plain"));
    EXPECT_EQ(listing(rig.sources.folders[0].path),
              (std::set<std::string>{"plain.desktop.velmo-removed",
                                     "plain.desktop.velmo-disabled.velmo-removed"}));

    const auto undo = *service().pendingUndo.get();
    EXPECT_FALSE(undo.wasPaused);
    service().undoRemove(undo);
    rig.settle();
    EXPECT_EQ(velmo::test::readAll(user("plain.desktop")), desktopEntry("Plain", gone));
    EXPECT_EQ(velmo::test::readAll(user("plain.desktop.velmo-disabled")),
              desktopEntry("Plain (old)", gone));
    EXPECT_EQ(leftoverNames(), (std::set<std::string>{"Plain"}));

    service().remove(*rig.item("plain"), true);
    rig.settle();
    service().commitRemoval(*service().pendingUndo.get());
    rig.settle();
    EXPECT_TRUE(listing(rig.sources.folders[0].path).empty());
}

// The same through the helper, in each of the system's folders: the stale paused copy goes aside
// first under its own removed name, then the entry; the undo brings the entry back, then the
// copy. Removed once, gone; undone once, both back as they were.
TEST_F(DesktopActions, ASystemLeftoverTakesItsPausedCopyAlongThroughTheHelper) {
    for (const std::size_t folderIndex : {1u, 2u}) {
        const bool unit = folderIndex == 2;
        SCOPED_TRACE(unit ? "a system unit" : "a system entry");
        TempDir caseRoot;
        StartupRig r(StartupRig::linuxSources(caseRoot));
        const std::string folder = r.sources.folders[folderIndex].path;
        const std::string file = unit ? "plain.service" : "plain.desktop";
        const std::string gone = caseRoot.file("opt/gone/run");
        const auto text = [&](const std::string& name) {
            return unit ? unitFile(name, gone) : desktopEntry(name, gone);
        };
        const std::string entry = write(folder + "/" + file, text("Plain"));
        const std::string copy = write(entry + ".velmo-disabled", text("Plain (old)"));
        std::set<std::string> others;
        if (unit) {
            fs::create_directories(folder + "/multi-user.target.wants");
            fs::create_symlink(entry, folder + "/multi-user.target.wants/" + file);
            others.insert("multi-user.target.wants");
        }
        const auto names = [&](std::set<std::string> files) {
            files.insert(others.begin(), others.end());
            return files;
        };
        r.scan();
        const auto leftovers = r.service().leftovers();
        ASSERT_EQ(leftovers.size(), 1u);
        EXPECT_EQ(leftovers[0].displayName, "Plain");

        r.service().remove(leftovers[0], true);
        r.settle();
        EXPECT_EQ(r.helper.calls,
                  (std::vector<std::string>{"ready?",
                                            "move " + file + ".velmo-disabled -> " + file +
                                                ".velmo-disabled.velmo-removed",
                                            "move " + file + " -> " + file + ".velmo-removed"}));
        EXPECT_TRUE(r.ids().empty()) << "removed once, gone";
        EXPECT_EQ(listing(folder),
                  names({file + ".velmo-removed", file + ".velmo-disabled.velmo-removed"}));
        EXPECT_FALSE(r.service().helperUnavailable.get());

        r.helper.calls.clear();
        r.service().undoRemove(*r.service().pendingUndo.get());
        r.settle();
        EXPECT_EQ(r.helper.calls,
                  (std::vector<std::string>{"move " + file + ".velmo-removed -> " + file,
                                            "move " + file + ".velmo-disabled.velmo-removed -> " +
                                                file + ".velmo-disabled"}));
        EXPECT_EQ(velmo::test::readAll(entry), text("Plain"));
        EXPECT_EQ(velmo::test::readAll(copy), text("Plain (old)"));
        EXPECT_EQ(listing(folder), names({file, file + ".velmo-disabled"}));
        ASSERT_EQ(r.service().leftovers().size(), 1u);
        EXPECT_EQ(r.service().leftovers()[0].displayName, "Plain");
        EXPECT_FALSE(r.service().helperUnavailable.get());
        EXPECT_FALSE(r.service().pendingUndo.get());
    }
}

// A system leftover and its paused copy go aside together or not at all: a refusal of the entry's
// move brings the copy back, says "Couldn't remove" and offers no undo. A copy the helper will not
// move (an older removal's holds its removed name for good) keeps no entry from going alone. A
// move the helper did not answer may still be made: the undo stays on offer and brings back what
// lies aside, and only what this removal took along.
TEST_F(DesktopActions, ASystemLeftoverAndItsPausedCopyGoAsideTogetherOrNotAtAll) {
    const std::string entry = "plain.desktop";
    const std::string copy = "plain.desktop.velmo-disabled";
    const std::string entryAside = "plain.desktop.velmo-removed";
    const std::string copyAside = "plain.desktop.velmo-disabled.velmo-removed";
    const auto moveOf = [](const std::string& from, const std::string& to) {
        return "move " + from + " -> " + to;
    };
    const std::string copyAway = moveOf(copy, copyAside);
    const std::string entryAway = moveOf(entry, entryAside);
    const std::string entryBack = moveOf(entryAside, entry);
    const std::string copyBack = moveOf(copyAside, copy);
    const std::string reinstall = "reinstall(force)";
    const HelperReply refused{-1, "Move failed: destination exists"};
    const HelperReply timedOut{-1, "Helper moveLaunchAgentPlist timed out"};
    using Files = std::set<std::string>;
    using Answers = std::map<std::string, HelperReply>;
    using Calls = std::vector<std::string>;
    struct Case {
        const char* name;
        Answers answers = {};
        Calls removeCalls = {}; // after "ready?"
        std::optional<Reason> failure = std::nullopt;
        // Made by the helper after its answer timed out: (from, to) in the folder.
        std::vector<std::pair<std::string, std::string>> late = {};
        Calls undoCalls = {}; // none when no undo is offered
        Answers undoAnswers = {};
        bool undoFails = false;
        Files after = {};  // the entry and its copy where they were, when empty
        Files before = {}; // the same
    };
    const Case cases[] = {
        {.name = "the copy's move refused",
         .answers = {{copyAway, refused}},
         .removeCalls = {copyAway, entryAway},
         .undoCalls = {entryBack}},
        {.name = "the entry's move refused",
         .answers = {{entryAway, refused}},
         .removeCalls = {copyAway, entryAway, copyBack},
         .failure = Reason::refused},
        {.name = "the entry's move not answered",
         .answers = {{entryAway, timedOut}},
         .removeCalls = {copyAway, entryAway, reinstall, entryAway},
         .failure = Reason::notResponding,
         .undoCalls = {copyBack}},
        {.name = "the entry's move made after its answer timed out",
         .answers = {{entryAway, timedOut}},
         .removeCalls = {copyAway, entryAway, reinstall, entryAway},
         .failure = Reason::notResponding,
         .late = {{entry, entryAside}},
         .undoCalls = {entryBack, copyBack}},
        {.name = "the copy's move not answered",
         .answers = {{copyAway, timedOut}},
         .removeCalls = {copyAway, reinstall, copyAway},
         .failure = Reason::notResponding},
        {.name = "the copy's move made after its answer timed out",
         .answers = {{copyAway, timedOut}},
         .removeCalls = {copyAway, reinstall, copyAway},
         .failure = Reason::notResponding,
         .late = {{copy, copyAside}},
         .undoCalls = {copyBack}},
        {.name = "the copy's way back refused",
         .removeCalls = {copyAway, entryAway},
         .undoCalls = {entryBack, copyBack},
         .undoAnswers = {{copyBack, refused}},
         .undoFails = true,
         .after = {entry, copyAside}},
        // An older removal's copy, committed long ago: not this removal's to bring back.
        {.name = "no copy, an older removal's beside",
         .removeCalls = {entryAway},
         .undoCalls = {entryBack},
         .after = {entry, copyAside},
         .before = {entry, copyAside}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir caseRoot;
        StartupRig r(StartupRig::linuxSources(caseRoot));
        const std::string folder = r.sources.folders[1].path;
        for (const auto& name : c.before.empty() ? Files{entry, copy} : c.before) {
            write(folder + "/" + name, desktopEntry("Plain", caseRoot.file("opt/gone/run")));
        }
        r.scan();
        ASSERT_TRUE(r.item("plain"));
        r.helper.answers = c.answers;
        r.service().remove(*r.item("plain"), true);
        r.settle();
        auto calls = c.removeCalls;
        calls.insert(calls.begin(), "ready?");
        EXPECT_EQ(r.helper.calls, calls);
        const auto& failure = r.service().helperUnavailable.get();
        EXPECT_EQ(failure ? std::optional(failure->reason) : std::nullopt, c.failure);
        if (failure) {
            EXPECT_EQ(failure->change, StartupItemService::HelperUnavailable::Change::remove);
        }
        for (const auto& [from, to] : c.late) {
            fs::rename(folder + "/" + from, folder + "/" + to);
        }
        ASSERT_EQ(r.service().pendingUndo.get().has_value(), c.failure != Reason::refused);
        if (r.service().pendingUndo.get()) {
            r.helper.calls.clear();
            r.helper.answers = c.undoAnswers;
            r.service().undoRemove(*r.service().pendingUndo.get());
            r.settle();
            EXPECT_EQ(r.helper.calls, c.undoCalls);
            const auto& undoFailure = r.service().helperUnavailable.get();
            EXPECT_EQ(undoFailure && undoFailure->undoing, c.undoFails);
        }
        EXPECT_EQ(listing(folder), (c.after.empty() ? Files{entry, copy} : c.after));
        EXPECT_TRUE(r.item("plain"));
    }
}

// The undo of a system removal that took a paused copy along gets the removal's retry: the
// helper dying right after a move it made is answered by one forced reinstall and one retry, and
// both come back. Only when the retry fails too is it said, and it says what is back.
TEST_F(DesktopActions, AnInterruptedUndoOfASystemRemovalIsRetried) {
    const std::string entry = "plain.desktop";
    const std::string copy = "plain.desktop.velmo-disabled";
    const std::string entryAside = "plain.desktop.velmo-removed";
    const std::string copyAside = "plain.desktop.velmo-disabled.velmo-removed";
    const std::string entryBack = "move " + entryAside + " -> " + entry;
    const std::string copyBack = "move " + copyAside + " -> " + copy;
    const std::string reinstall = "reinstall(force)";
    const HelperReply timedOut{-1, "Helper moveLaunchAgentPlist timed out"};
    using Files = std::set<std::string>;
    struct Case {
        const char* name;
        std::set<std::string> lostAfterMoving;
        std::deque<HelperReply> replies;
        std::map<std::string, HelperReply> answers;
        std::vector<std::string> calls;
        Files after;
        std::optional<bool> copyLeftAside; // the failure said, when one is
    };
    const Case cases[] = {
        {"the helper dies after moving the entry back",
         {entryBack},
         {},
         {},
         {entryBack, reinstall, entryBack, copyBack},
         {entry, copy},
         std::nullopt},
        {"the helper dies after moving the copy back",
         {copyBack},
         {},
         {},
         {entryBack, copyBack, reinstall, copyBack},
         {entry, copy},
         std::nullopt},
        {"the entry's way back fails twice",
         {},
         {},
         {{entryBack, timedOut}},
         {entryBack, reinstall, entryBack},
         {entryAside, copyAside},
         false},
        {"the entry back, and the retry not answered",
         {entryBack},
         {timedOut},
         {},
         {entryBack, reinstall, entryBack},
         {entry, copyAside},
         true},
        {"the copy's way back fails twice",
         {},
         {},
         {{copyBack, timedOut}},
         {entryBack, copyBack, reinstall, copyBack},
         {entry, copyAside},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir caseRoot;
        StartupRig r(StartupRig::linuxSources(caseRoot));
        const std::string folder = r.sources.folders[1].path;
        const std::string gone = caseRoot.file("opt/gone/run");
        write(folder + "/" + entry, desktopEntry("Plain", gone));
        write(folder + "/" + copy, desktopEntry("Plain (old)", gone));
        r.scan();
        r.service().remove(*r.item("plain"), true);
        r.settle();
        ASSERT_EQ(listing(folder), (Files{entryAside, copyAside}));
        r.helper.calls.clear();
        r.helper.lostAfterMoving = c.lostAfterMoving;
        r.helper.replies = c.replies;
        r.helper.answers = c.answers;
        r.service().undoRemove(*r.service().pendingUndo.get());
        r.settle();
        EXPECT_EQ(r.helper.calls, c.calls);
        EXPECT_EQ(listing(folder), c.after);
        EXPECT_FALSE(r.service().pendingUndo.get());
        const auto& failure = r.service().helperUnavailable.get();
        ASSERT_EQ(failure.has_value(), c.copyLeftAside.has_value());
        if (failure) {
            EXPECT_TRUE(failure->undoing);
            EXPECT_EQ(failure->reason, Reason::notResponding);
            EXPECT_EQ(failure->copyLeftAside, *c.copyLeftAside);
        }
    }
}

// An older removal's backup lies where a removal would put its paused copy: left when Velmo quit
// in that removal's undo window. A later removal, in the user's folder or the system's, neither
// deletes it when its undo window passes nor brings it back on its undo: it did not move it. In
// the system's folders nothing of Velmo's deletes at all; there the helper refuses to put a copy
// aside over it, so the entry goes alone.
TEST_F(DesktopActions, ARemovalActsOnlyOnWhatItMovedAside) {
    using Files = std::map<std::string, std::string>;
    const std::string gone = root.file("opt/gone/run");
    const std::string current = desktopEntry("Flow Gone", gone);
    const std::string stale = desktopEntry("Flow Gone (paused)", gone);
    const std::string older = desktopEntry("Flow Gone (older)", gone);
    const std::string e = "flow-gone.desktop";
    const std::string p = e + ".velmo-disabled";
    const std::string er = e + ".velmo-removed";
    const std::string pr = p + ".velmo-removed";
    struct Case {
        const char* name;
        std::size_t folder;
        Files before;
        Files undone;
        Files committed;
    };
    const Case cases[] = {
        {"the user's folder",
         0,
         {{e, current}, {pr, older}},
         {{e, current}, {pr, older}},
         {{pr, older}}},
        {"the system's folder",
         1,
         {{e, current}, {pr, older}},
         {{e, current}, {pr, older}},
         {{er, current}, {pr, older}}},
        // The helper refuses the copy's move: the entry goes alone, and the copy stays.
        {"the system's folder with a paused copy",
         1,
         {{e, current}, {p, stale}, {pr, older}},
         {{e, current}, {p, stale}, {pr, older}},
         {{er, current}, {p, stale}, {pr, older}}},
    };
    const auto contentsOf = [](const std::string& folder) {
        Files out;
        for (const auto& entry : fs::directory_iterator(folder)) {
            out[entry.path().filename().string()] = velmo::test::readAll(entry.path().string());
        }
        return out;
    };
    for (const auto& c : cases) {
        for (const bool undo : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (undo ? ", undone" : ", committed"));
            TempDir caseRoot;
            StartupRig r(StartupRig::linuxSources(caseRoot));
            const std::string folder = r.sources.folders[c.folder].path;
            for (const auto& [name, text] : c.before) {
                write(folder + "/" + name, text);
            }
            r.helper.answers = {
                {"move " + p + " -> " + pr, {-1, "Move failed: destination exists"}}};
            r.scan();
            ASSERT_TRUE(r.item("flow-gone"));
            ASSERT_TRUE(r.item("flow-gone")->isLeftover);
            r.service().remove(*r.item("flow-gone"), true);
            r.settle();
            ASSERT_TRUE(r.service().pendingUndo.get());
            EXPECT_FALSE(r.service().helperUnavailable.get());
            const auto action = *r.service().pendingUndo.get();
            if (undo) {
                r.service().undoRemove(action);
            } else {
                r.service().commitRemoval(action);
            }
            r.settle();
            EXPECT_EQ(contentsOf(folder), undo ? c.undone : c.committed);
        }
    }
}

// An action acts on what is on disk when it runs. When the files behind a row changed since the
// scan (a package update, another tool), Disable or Remove on the stale row would report done
// while the entry a login starts stays: it moves nothing instead, says "NAME changed; look
// again" with no undo, and the rescan shows the row as a login would start it.
TEST_F(DesktopActions, AnActionOnARowWhoseFilesChangedMovesNothing) {
    using Change = StartupItemService::HelperUnavailable::Change;
    using Lay = std::function<void(const std::function<std::string(std::size_t, const char*)>&)>;
    struct Case {
        const char* name;
        Lay before;  // what the scan reads
        Lay changed; // what changed after it
        std::string id;
        bool remove;
        std::optional<bool> readsAfter; // the row after the rescan: enabled, or gone
    };
    const std::string gone = root.file("opt/gone/run");
    const Case cases[] = {
        {"the user's own copy of a system entry appeared",
         [](const auto& at) { write(at(1, "chat.desktop"), desktopEntry("Chat", "/bin/true")); },
         [](const auto& at) {
             write(at(0, "chat.desktop"), desktopEntry("Chat (mine)", "/bin/true"));
         },
         "chat", false, true},
        {"a system entry appeared under the user's own",
         [](const auto& at) { write(at(0, "chat.desktop"), desktopEntry("Chat", "/bin/true")); },
         [](const auto& at) { write(at(1, "chat.desktop"), desktopEntry("Chat", "/bin/true")); },
         "chat", false, true},
        {"another tool deleted the entry",
         [](const auto& at) { write(at(0, "chat.desktop"), desktopEntry("Chat", "/bin/true")); },
         [](const auto& at) { fs::remove(at(0, "chat.desktop")); }, "chat", false, std::nullopt},
        {"the administrator disabled the unit",
         [](const auto& at) {
             write(at(2, "chat.service"), unitFile("Chat", "/bin/true"));
             fs::create_directories(at(2, "multi-user.target.wants"));
             fs::create_symlink(at(2, "chat.service"),
                                at(2, "multi-user.target.wants/chat.service"));
         },
         [](const auto& at) { fs::remove(at(2, "multi-user.target.wants/chat.service")); },
         "chat.service", false, true},
        {"a leftover's system copy appeared",
         [&gone](const auto& at) { write(at(0, "chat.desktop"), desktopEntry("Chat", gone)); },
         [&gone](const auto& at) { write(at(1, "chat.desktop"), desktopEntry("Chat", gone)); },
         "chat", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir caseRoot;
        StartupRig r(StartupRig::linuxSources(caseRoot));
        const auto at = [&r](std::size_t folder, const char* name) {
            return r.sources.folders[folder].path + "/" + name;
        };
        const auto folders = [&r] {
            std::vector<std::set<std::string>> out;
            for (const auto& folder : r.sources.folders) {
                out.push_back(listing(folder.path));
            }
            return out;
        };
        c.before(at);
        r.scan();
        ASSERT_TRUE(r.item(c.id));
        const StartupItem stale = *r.item(c.id);
        ASSERT_TRUE(stale.plistURL);
        c.changed(at);
        const auto onDisk = folders();
        if (c.remove) {
            r.service().remove(stale, true);
        } else {
            r.service().setEnabled(false, stale, true);
        }
        r.settle();
        EXPECT_EQ(folders(), onDisk) << "nothing moved";
        EXPECT_TRUE(r.helper.calls.empty());
        const auto& failure = r.service().helperUnavailable.get();
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->reason, Reason::changed);
        EXPECT_EQ(failure->change, c.remove ? Change::remove : Change::pause);
        EXPECT_EQ(HelperToastTimer::announcement(*failure),
                  stale.displayName + " changed; look again.");
        EXPECT_FALSE(r.service().pendingUndo.get()) << "nothing to undo";
        const auto* row = r.item(c.id);
        EXPECT_EQ(row ? std::optional(row->isEnabled) : std::nullopt, c.readsAfter);
    }
}

// A local rename that did not happen says so, offers no undo, and the row reads as the disk is.
TEST_F(DesktopActions, ALocalChangeThatDidNotHappenSaysSoAndOffersNoUndo) {
    using Change = StartupItemService::HelperUnavailable::Change;
    struct Case {
        const char* name;
        Change change;
        bool undoing;
        std::function<void(StartupRig&, const std::string& folder)> act;
    };
    const Case cases[] = {
        // A linked entry Velmo paused, its file back under its name beside the link, and every
        // older-copy name already taken by different copies: the pause has nowhere to go.
        {"a pause", Change::pause, false,
         [](StartupRig& r, const std::string& folder) {
             const auto linked =
                 write(folder + "/../../chat-linked.desktop", desktopEntry("Chat", "/bin/true"));
             fs::create_symlink(linked, folder + "/chat.desktop.velmo-disabled");
             for (int number = 1; number <= protocol::kMaxOlderCopies; ++number) {
                 write(folder + "/" + protocol::oldCopyNameOf("chat.desktop", number),
                       desktopEntry("Chat (oldest)", "/bin/true"));
             }
             r.scan();
             r.service().setEnabled(false, *r.item("chat"), true);
         }},
        // A fresh entry of the app's own appeared under the name, once the row had been checked
        // against the disk and before the rename.
        {"a re-enable", Change::reEnable, false,
         [](StartupRig& r, const std::string& folder) {
             fs::rename(folder + "/chat.desktop", folder + "/chat.desktop.velmo-disabled");
             r.scan();
             r.service().setEnabled(true, *r.item("chat"), false);
             r.worker.drain();     // the row checked...
             r.sched.runPending(); // ...and the rename asked
             write(folder + "/chat.desktop", desktopEntry("Chat (new)", "/bin/true"));
         }},
        {"a removal", Change::remove, false,
         [](StartupRig& r, const std::string& folder) {
             fs::create_directories(folder + "/chat.desktop.velmo-removed");
             r.scan();
             r.service().remove(*r.item("chat"), true);
         }},
        {"an undone removal", Change::remove, true,
         [](StartupRig& r, const std::string& folder) {
             r.scan();
             r.service().remove(*r.item("chat"), true);
             r.settle();
             write(folder + "/chat.desktop", desktopEntry("Chat (new)", "/bin/true"));
             r.service().undoRemove(*r.service().pendingUndo.get());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir caseRoot;
        StartupRig r(StartupRig::linuxSources(caseRoot));
        const std::string folder = r.sources.folders[0].path;
        write(folder + "/chat.desktop", desktopEntry("Chat", "/bin/true"));
        velmo::test::LogCapture logs;
        c.act(r, folder);
        const auto before = listing(folder);
        r.settle();
        EXPECT_EQ(listing(folder), before) << "nothing moved";
        const auto& failure = r.service().helperUnavailable.get();
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->reason, Reason::refused);
        EXPECT_EQ(failure->change, c.change);
        EXPECT_EQ(failure->undoing, c.undoing);
        EXPECT_EQ(failure->displayName, "Chat");
        EXPECT_FALSE(failure->detail.empty());
        EXPECT_TRUE(logs.contains("Local rename failed: " + failure->detail));
        EXPECT_FALSE(r.service().pendingUndo.get());
        ASSERT_TRUE(r.item("chat"));
        EXPECT_TRUE(r.item("chat")->isEnabled) << "its file under its name starts";
    }
}

// A pause, or the Undo of one, whose file someone else moved away before its rename found
// nothing to move: it says the entry changed instead of reporting done, and offers no undo that
// would bring back what lies under the paused name (another program's older copy).
TEST_F(DesktopActions, AMoveWhoseFileAnotherMovedFirstSaysTheEntryChanged) {
    using Change = StartupItemService::HelperUnavailable::Change;
    struct Case {
        const char* name;
        Change change;
        std::function<void(StartupRig&, const std::string& folder)> act;
        std::set<std::string> after;
    };
    const Case cases[] = {
        {"a pause",
         Change::pause,
         [](StartupRig& r, const std::string& folder) {
             write(folder + "/chat.desktop.velmo-disabled", desktopEntry("Older", "/bin/true"));
             r.scan();
             r.service().setEnabled(false, *r.item("chat"), true);
             r.worker.drain();     // the row checked...
             r.sched.runPending(); // ...and the rename asked
             fs::rename(folder + "/chat.desktop", folder + "/chat.desktop.velmo-removed");
         },
         {"chat.desktop.velmo-disabled", "chat.desktop.velmo-removed"}},
        {"the undo of a pause",
         Change::reEnable,
         [](StartupRig& r, const std::string& folder) {
             r.scan();
             r.service().setEnabled(false, *r.item("chat"), true);
             r.settle();
             fs::rename(folder + "/chat.desktop.velmo-disabled",
                        folder + "/chat.desktop.velmo-removed");
             r.service().undoPause(*r.service().pendingUndo.get());
         },
         {"chat.desktop.velmo-removed"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir caseRoot;
        StartupRig r(StartupRig::linuxSources(caseRoot));
        const std::string folder = r.sources.folders[0].path;
        write(folder + "/chat.desktop", desktopEntry("Chat", "/bin/true"));
        c.act(r, folder);
        r.settle();
        EXPECT_EQ(listing(folder), c.after) << "nothing moved";
        const auto& failure = r.service().helperUnavailable.get();
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->reason, Reason::changed);
        EXPECT_EQ(failure->change, c.change);
        EXPECT_EQ(failure->displayName, "Chat");
        EXPECT_FALSE(r.service().pendingUndo.get());
    }
}

TEST_F(DesktopActions, UndoAtTheLastStepWithASlowRestoreKeepsTheFile) {
    write(xdg("sys.desktop"), desktopEntry("Sys", "/usr/bin/sys"));
    service().remove(scanned("sys"), true);
    rig.settle();
    ASSERT_TRUE(fs::exists(xdg("sys.desktop.velmo-removed")));
    const auto undo = *service().pendingUndo.get();
    rig.helper.moveDelay = std::chrono::seconds(1);
    service().undoRemove(undo);
    // The helper is still moving the file back when the countdown's end commits the removal.
    service().commitRemoval(undo);
    rig.worker.drain();
    EXPECT_TRUE(fs::exists(xdg("sys.desktop.velmo-removed")));
    EXPECT_TRUE(service().pendingUndo.get()) << "cleared only once the file is back";
    rig.settle();
    EXPECT_EQ(listing(rig.sources.folders[1].path), (std::set<std::string>{"sys.desktop"}));
    EXPECT_FALSE(service().pendingUndo.get());
}

TEST_F(DesktopActions, CommittingDeletesTheBackupOnly) {
    write(user("chat.desktop"), desktopEntry("Chat", "/usr/bin/chat"));
    service().remove(scanned("chat"), true);
    rig.settle();
    service().commitRemoval(*service().pendingUndo.get());
    rig.settle();
    EXPECT_TRUE(listing(rig.sources.folders[0].path).empty());
    EXPECT_TRUE(service().pendingUndo.get()) << "the countdown clears it, not the commit";
}

TEST_F(DesktopActions, AnOlderScanFinishingLastChangesNothing) {
    write(user("chat.desktop"), desktopEntry("Chat", "/usr/bin/chat"));
    const auto chat = scanned("chat");
    std::vector<bool> showsChat;
    auto sub = service().items.subscribe([&](const std::vector<StartupItem>& list) {
        showsChat.push_back(std::any_of(list.begin(), list.end(),
                                        [](const StartupItem& i) { return i.id == "chat"; }));
    });
    rig.sched.runPending();
    showsChat.clear();

    service().startScan();
    rig.worker.drain();     // the older scan has read the store...
    rig.sched.runPending(); // ...and listed the folder with chat still in it
    service().remove(chat, false);
    rig.settle();
    EXPECT_FALSE(rig.item("chat"));
    EXPECT_GE(showsChat.size(), 2u);
    EXPECT_EQ(std::count(showsChat.begin(), showsChat.end(), true), 0)
        << "the older scan never published";
}

TEST_F(DesktopActions, OnlyTheNewestScanPublishesAndEndsTheScanning) {
    write(user("chat.desktop"), desktopEntry("Chat", "/usr/bin/chat"));
    rig.scan();
    service().startScan();
    rig.worker.drain();
    rig.sched.runPending(); // the first has listed the folder
    write(user("late.desktop"), desktopEntry("Late", "/usr/bin/late"));
    service().startScan();
    rig.worker.drain();
    rig.sched.runPending(); // the first has ended; the second has listed the folder
    EXPECT_TRUE(service().isScanning.get());
    EXPECT_FALSE(rig.item("late"));
    rig.settle();
    EXPECT_TRUE(rig.item("late"));
    EXPECT_FALSE(service().isScanning.get());
}

TEST_F(DesktopActions, ActionsOnItemsNoLongerListedStillDoTheirWork) {
    write(user("chat.desktop"), desktopEntry("Chat", "/usr/bin/chat"));
    auto chat = scanned("chat");
    chat.id = "renamed-since";
    service().setEnabled(false, chat, true);
    rig.settle();
    EXPECT_TRUE(fs::exists(user("chat.desktop.velmo-disabled")));
    EXPECT_EQ(service().pendingUndo.get()->itemID, "renamed-since");
}

TEST_F(DesktopActions, TwoPausesKeepTheSecondUndoOnly) {
    write(user("a.desktop"), desktopEntry("A", "/usr/bin/a"));
    write(user("b.desktop"), desktopEntry("B", "/usr/bin/b"));
    rig.scan();
    service().setEnabled(false, *rig.item("a"), true);
    const auto first = *service().pendingUndo.get();
    service().setEnabled(false, *rig.item("b"), true);
    const auto second = *service().pendingUndo.get();
    EXPECT_NE(first, second);
    EXPECT_EQ(second.itemID, "b");
    rig.settle();
    service().undoPause(second);
    EXPECT_FALSE(service().pendingUndo.get());
    rig.settle();
    EXPECT_FALSE(rig.item("a")->isEnabled);
    EXPECT_TRUE(rig.item("b")->isEnabled);
}

TEST_F(DesktopActions, UndoActionsOfOneInstantDiffer) {
    write(user("a.desktop"), desktopEntry("A", "/usr/bin/a"));
    const auto a = scanned("a");
    service().setEnabled(false, a, true);
    const auto pause = *service().pendingUndo.get();
    service().setEnabled(true, a, false);
    service().setEnabled(false, a, true);
    EXPECT_EQ(service().pendingUndo.get()->createdAt, pause.createdAt);
    EXPECT_NE(*service().pendingUndo.get(), pause);
}

TEST_F(DesktopActions, PausingAllUpdatersPausesEachWithoutUndo) {
    for (const char* id :
         {"org.mozilla.updater", "com.google.keystone.agent", "com.brave.Updater"}) {
        write(user(std::string(id) + ".desktop"), desktopEntry(id, "/bin/sh"));
    }
    write(user("chat.desktop"), desktopEntry("Chat", "/usr/bin/chat"));
    rig.scan();
    EXPECT_EQ(service().updaters().size(), 3u);
    service().pauseAllUpdaters();
    EXPECT_FALSE(service().pendingUndo.get());
    EXPECT_TRUE(service().updaters().empty()) << "paused at once";
    rig.settle();
    EXPECT_EQ(listing(rig.sources.folders[0].path).count("chat.desktop"), 1u);
    EXPECT_EQ(listing(rig.sources.folders[0].path).size(), 4u);
    for (const auto& item : service().items.get()) {
        EXPECT_EQ(item.isEnabled, item.id == "chat") << item.id;
    }
}

TEST_F(DesktopActions, QuitAsksOnceThenRescansAfterEightTenths) {
    write(user("chat.desktop"), desktopEntry("Chat", "/usr/bin/chat"));
    rig.registry.apps = {velmo::test::runningApp(5, "chat", "Chat"),
                         velmo::test::runningApp(6, "chat", "Chat"),
                         velmo::test::runningApp(7, "other", "Other")};
    rig.processes.processes = {{5, {}}, {6, {}}, {7, {}}};
    for (auto& [pid, r] : rig.processes.processes) {
        r.stat.pid = pid;
    }
    auto chat = scanned("chat");
    ASSERT_EQ(chat.runningAppBundleID, "chat");
    int published = 0;
    auto sub = service().items.subscribe([&](const auto&) { ++published; });
    rig.sched.runPending();
    published = 0;

    service().quit(chat);
    ASSERT_EQ(rig.registry.quitRequests.size(), 1u);
    EXPECT_EQ(rig.registry.quitRequests[0].pid, 5);
    EXPECT_EQ(published, 0) << "no optimistic change";
    rig.sched.advance(std::chrono::milliseconds(790));
    rig.worker.drain();
    EXPECT_FALSE(service().isScanning.get());
    rig.sched.advance(std::chrono::milliseconds(10));
    EXPECT_TRUE(service().isScanning.get());
    rig.settle();
    EXPECT_EQ(published, 1);

    chat.runningAppBundleID.reset();
    service().quit(chat);
    rig.settle();
    EXPECT_EQ(rig.registry.quitRequests.size(), 1u);
    EXPECT_EQ(published, 1) << "nothing to quit: no rescan";
}

// Through the helper: readiness, one move, and on failure one forced reinstall and one retry.
TEST_F(DesktopActions, HelperOutcomes) {
    struct Case {
        const char* name;
        std::deque<HelperReadiness> readiness;
        std::deque<HelperReply> replies;
        std::vector<std::string> calls;
        std::optional<Reason> failure;
        bool paused; // on disk afterwards
    };
    const std::string move = "move sys.desktop -> sys.desktop.velmo-disabled";
    const Case cases[] = {
        {"ready", {}, {}, {"ready?", move}, std::nullopt, true},
        {"retry",
         {},
         {{-1, "Helper moveLaunchAgentPlist timed out"}},
         {"ready?", move, "reinstall(force)", move},
         std::nullopt,
         true},
        {"two failures",
         {},
         {{-1, "No helper connection"},
          {-1, "Helper moveLaunchAgentPlist not answered: connection closed"}},
         {"ready?", move, "reinstall(force)", move},
         Reason::notResponding,
         false},
        // The helper answered: a reinstall would not change its answer.
        {"a refusal",
         {},
         {{-1, "Rejected: unit is not enabled"}},
         {"ready?", move},
         Reason::refused,
         false},
        {"a refusal after a reinstall",
         {},
         {{-1, "Helper moveLaunchAgentPlist timed out"}, {-1, "Move failed: destination exists"}},
         {"ready?", move, "reinstall(force)", move},
         Reason::refused,
         false},
        {"needs approval",
         {HelperReadiness::needsApproval},
         {},
         {"ready?"},
         Reason::notApproved,
         false},
        {"not responding",
         {HelperReadiness::notResponding},
         {},
         {"ready?"},
         Reason::notResponding,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir caseRoot;
        StartupRig r(StartupRig::linuxSources(caseRoot));
        velmo::test::LogCapture logs;
        write(r.sources.folders[1].path + "/sys.desktop", desktopEntry("Sys", "/usr/bin/sys"));
        r.scan();
        r.helper.readiness = c.readiness;
        r.helper.replies = c.replies;
        const auto sys = *r.item("sys");
        r.service().setEnabled(false, sys, true);
        r.settle();
        EXPECT_EQ(r.helper.calls, c.calls);
        EXPECT_EQ(fs::exists(r.sources.folders[1].path + "/sys.desktop.velmo-disabled"), c.paused);
        const auto& failure = r.service().helperUnavailable.get();
        EXPECT_EQ(failure ? std::optional(failure->reason) : std::nullopt, c.failure);
        if (failure) {
            EXPECT_EQ(failure->displayName, "Sys");
            EXPECT_EQ(failure->change, StartupItemService::HelperUnavailable::Change::pause);
            EXPECT_EQ(failure->detail, c.replies.empty() ? "" : c.replies.back().output);
            EXPECT_FALSE(r.service().pendingUndo.get()) << "a failed pause cannot be undone";
        } else {
            EXPECT_TRUE(r.service().pendingUndo.get());
        }
        EXPECT_EQ(r.item("sys")->isEnabled, !c.paused) << "the rescan shows the disk";
        for (const auto& reply : c.replies) {
            EXPECT_TRUE(std::any_of(logs.lines.begin(), logs.lines.end(), [&](const auto& l) {
                return l.find(reply.output) != std::string::npos;
            })) << reply.output;
        }
    }
}

// A removal through the helper that failed keeps its undo. Undoing it moves back only what lies
// aside: usually nothing, and a move back of a file that is not there would be refused and shown
// as a failure; but a move the helper made after its answer timed out is brought back.
TEST_F(DesktopActions, AFailedRemovalThroughTheHelperKeepsItsUndo) {
    struct Case {
        const char* name;
        std::deque<HelperReadiness> readiness;
        std::deque<protocol::HelperReply> replies;
        Reason failure;
        bool movedLate;
    };
    const protocol::HelperReply timedOut{-1, "Helper moveLaunchAgentPlist timed out"};
    const std::string back = "move sys.desktop.velmo-removed -> sys.desktop";
    const Case cases[] = {
        {"not approved", {HelperReadiness::needsApproval}, {}, Reason::notApproved, false},
        {"its move made after the answer timed out",
         {},
         {timedOut, timedOut},
         Reason::notResponding,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir caseRoot;
        StartupRig r(StartupRig::linuxSources(caseRoot));
        const std::string entry = r.sources.folders[1].path + "/sys.desktop";
        write(entry, desktopEntry("Sys", "/usr/bin/sys"));
        r.scan();
        r.helper.readiness = c.readiness;
        r.helper.replies = c.replies;
        r.service().remove(*r.item("sys"), true);
        r.settle();
        ASSERT_TRUE(r.service().helperUnavailable.get());
        EXPECT_EQ(r.service().helperUnavailable.get()->reason, c.failure);
        ASSERT_TRUE(r.service().pendingUndo.get());
        if (c.movedLate) {
            fs::rename(entry, entry + ".velmo-removed");
        }

        const auto before = r.helper.calls;
        r.service().undoRemove(*r.service().pendingUndo.get());
        r.settle();
        auto expected = before;
        if (c.movedLate) {
            expected.push_back(back);
        }
        EXPECT_EQ(r.helper.calls, expected);
        EXPECT_FALSE(r.service().pendingUndo.get());
        EXPECT_FALSE(r.service().helperUnavailable.get()->undoing) << "no restore failed";
        EXPECT_EQ(listing(r.sources.folders[1].path), (std::set<std::string>{"sys.desktop"}));
        EXPECT_TRUE(r.item("sys"));
    }
}

// The helper refused the removal: it answered, so nothing went aside and nothing is offered to
// undo; the toast says what the user did, and nothing is reinstalled.
TEST_F(DesktopActions, ARemovalTheHelperRefusedOffersNoUndo) {
    write(xdg("sys.desktop"), desktopEntry("Sys", "/usr/bin/sys"));
    rig.helper.replies = {{-1, "Move failed: destination exists"}};
    service().remove(scanned("sys"), true);
    rig.settle();
    EXPECT_EQ(rig.helper.calls, (std::vector<std::string>{
                                    "ready?", "move sys.desktop -> sys.desktop.velmo-removed"}));
    const auto& failure = service().helperUnavailable.get();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->reason, Reason::refused);
    EXPECT_EQ(failure->change, StartupItemService::HelperUnavailable::Change::remove);
    EXPECT_EQ(failure->detail, "Move failed: destination exists");
    EXPECT_FALSE(service().pendingUndo.get());
    ASSERT_TRUE(rig.item("sys"));
    EXPECT_TRUE(rig.item("sys")->isEnabled);
}

// A backup left from an older removal lies beside the entry whose removal failed: it is not
// what this undo brings back, and must not replace the user's entry.
TEST_F(DesktopActions, AFailedRemovalsUndoLeavesAnOlderBackupAlone) {
    write(xdg("sys.desktop.velmo-disabled"), desktopEntry("Sys", "/usr/bin/sys"));
    write(xdg("sys.desktop.velmo-removed"), desktopEntry("Sys (old)", "/usr/bin/sys"));
    const auto sys = scanned("sys");
    ASSERT_FALSE(sys.isEnabled);
    const protocol::HelperReply timedOut{-1, "Helper moveLaunchAgentPlist timed out"};
    rig.helper.replies = {timedOut, timedOut};
    service().remove(sys, true);
    rig.settle();
    ASSERT_TRUE(service().helperUnavailable.get());
    const auto calls = rig.helper.calls;

    service().undoRemove(*service().pendingUndo.get());
    rig.settle();
    EXPECT_EQ(rig.helper.calls, calls);
    EXPECT_FALSE(service().pendingUndo.get());
    EXPECT_EQ(velmo::test::readAll(xdg("sys.desktop.velmo-disabled")),
              desktopEntry("Sys", "/usr/bin/sys"));
    EXPECT_TRUE(fs::exists(xdg("sys.desktop.velmo-removed")));
}

TEST_F(DesktopActions, UndoingARemovalPicksThePathByTheEntrysFolder) {
    write(xdg("sys.desktop"), desktopEntry("Sys", "/usr/bin/sys"));
    write(user("mine.desktop"), desktopEntry("Mine", "/usr/bin/mine"));
    rig.scan();
    service().remove(*rig.item("sys"), true);
    rig.settle();
    const auto sysUndo = *service().pendingUndo.get();
    service().remove(*rig.item("mine"), true);
    rig.settle();
    const auto mineUndo = *service().pendingUndo.get();
    rig.helper.calls.clear();
    rig.helper.readiness = {HelperReadiness::notResponding}; // never asked on the way back

    service().undoRemove(sysUndo);
    rig.settle();
    EXPECT_EQ(rig.helper.calls,
              (std::vector<std::string>{"move sys.desktop.velmo-removed -> sys.desktop"}));
    EXPECT_TRUE(fs::exists(xdg("sys.desktop")));
    EXPECT_EQ(service().pendingUndo.get(), mineUndo) << "the newer undo stays on offer";

    service().undoRemove(mineUndo);
    rig.settle();
    EXPECT_EQ(rig.helper.calls.size(), 1u);
    EXPECT_TRUE(fs::exists(user("mine.desktop")));
    EXPECT_FALSE(service().pendingUndo.get());
}

// A leftover's row offers Remove alone, so every leftover has a file the app can move aside:
// removing all of them leaves none. An entry whose file would not go aside is no leftover.
TEST_F(DesktopActions, EveryLeftoverIsOneRemoveCanTakeAway) {
    const std::string gone = root.file("opt/gone/run");
    write(user("hidden.desktop"), desktopEntry("Hidden", gone, "Hidden=true\n"));
    write(user("off.desktop"), desktopEntry("Off", gone, "X-GNOME-Autostart-enabled=false\n"));
    write(user("plain.desktop"), desktopEntry("Plain", gone));
    // The user's switched-off copy of a system entry: moving it aside would start the other.
    write(user("shadow.desktop"), desktopEntry("Shadow", gone, "Hidden=true\n"));
    write(xdg("shadow.desktop"), desktopEntry("Shadow", gone));
    // Switched off in the system's folder, and a unit the daemon would not move (not enabled).
    write(xdg("sysoff.desktop"), desktopEntry("Sysoff", gone, "Hidden=true\n"));
    write(units("idle.service"), unitFile("Idle", gone));
    rig.scan();
    EXPECT_EQ(leftoverNames(), (std::set<std::string>{"Hidden", "Off", "Plain"}));
    for (const char* name : {"Shadow", "Sysoff", "Idle"}) {
        ASSERT_TRUE(named(name)) << name;
        EXPECT_FALSE(named(name)->isLeftover) << name;
    }
    for (const auto& item : service().leftovers()) {
        service().remove(item, false);
    }
    rig.settle();
    EXPECT_TRUE(service().leftovers().empty());
    EXPECT_EQ(listing(rig.sources.folders[0].path),
              (std::set<std::string>{"hidden.desktop.velmo-removed", "off.desktop.velmo-removed",
                                     "plain.desktop.velmo-removed", "shadow.desktop"}));
}

TEST_F(DesktopActions, AnEntrySwitchedOffByItsKeysComesBackAsItWas) {
    write(user("hidden.desktop"),
          desktopEntry("Hidden", root.file("opt/gone/run"), "Hidden=true\n"));
    write(user("off.desktop"), desktopEntry("Off", "/bin/true", "Hidden=true\n"));
    const auto hidden = scanned("hidden");
    ASSERT_TRUE(hidden.isLeftover);
    service().remove(hidden, true);
    rig.settle();
    EXPECT_FALSE(rig.item("hidden"));
    EXPECT_FALSE(service().pendingUndo.get()->wasPaused) << "its file was under its own name";
    service().undoRemove(*service().pendingUndo.get());
    rig.settle();
    EXPECT_EQ(velmo::test::readAll(user("hidden.desktop")),
              desktopEntry("Hidden", root.file("opt/gone/run"), "Hidden=true\n"));
    ASSERT_TRUE(rig.item("hidden"));
    EXPECT_FALSE(rig.item("hidden")->isEnabled);

    // Its keys switch it off, so only the desktop's settings switch it back on: no rename.
    const auto off = *rig.item("off");
    EXPECT_FALSE(off.isLeftover);
    EXPECT_FALSE(off.isNewSinceLastVisit) << "a disabled item is never new";
    service().setEnabled(true, off, true);
    rig.settle();
    EXPECT_EQ(rig.openedStartupSettings, 1);
    EXPECT_EQ(listing(rig.sources.folders[0].path),
              (std::set<std::string>{"hidden.desktop", "off.desktop"}));
}

// Disable or Enable on an entry Velmo cannot change itself hands that entry's own file to the
// desktop, to be shown selected in its folder, and moves nothing.
TEST_F(DesktopActions, AnEntryVelmoCannotChangeIsShownWhereItLies) {
    write(xdg("with space.desktop"), desktopEntry("Spaced", "/bin/true"));
    write(xdg("caf\u00e9.desktop"), desktopEntry("Cafe", "/bin/true"));
    write(xdg("sysoff.desktop"), desktopEntry("Sysoff", "/bin/true", "Hidden=true\n"));
    write(user("off.desktop"), desktopEntry("Off", "/bin/true", "Hidden=true\n"));
    write(user("shadow.desktop"), desktopEntry("Shadow", "/bin/true"));
    write(xdg("shadow.desktop"), desktopEntry("Shadowed", "/bin/true"));
    rig.scan();
    const std::pair<const char*, std::string> cases[] = {
        {"with space", xdg("with space.desktop")},
        {"caf\u00e9", xdg("caf\u00e9.desktop")},
        {"sysoff", xdg("sysoff.desktop")},
        {"off", user("off.desktop")},
        // The user's file is the one the session reads.
        {"shadow", user("shadow.desktop")},
    };
    int opened = 0;
    for (const auto& [id, file] : cases) {
        SCOPED_TRACE(id);
        const StartupItem* item = rig.item(id);
        ASSERT_TRUE(item);
        service().setEnabled(!item->isEnabled, *item, true);
        rig.settle();
        EXPECT_EQ(rig.openedStartupSettings, ++opened);
        EXPECT_EQ(rig.startupSettingsShown, file);
    }
    EXPECT_TRUE(rig.helper.calls.empty());
    EXPECT_FALSE(service().pendingUndo.get());
    EXPECT_EQ(listing(rig.sources.folders[1].path),
              (std::set<std::string>{"with space.desktop", "caf\u00e9.desktop", "sysoff.desktop",
                                     "shadow.desktop"}));
}

// An undo pressed while its removal still waits on the helper: the removal is called off before
// its move goes out, or the undo waits for the move's answer; either way the entry is back.
TEST_F(DesktopActions, AnUndoComesAfterTheRemovalItUndoes) {
    struct Case {
        const char* name;
        std::deque<HelperReadiness> readiness;
        runtime::Duration pressedAfter;
        std::vector<std::string> calls;
        bool reported; // the removal's failure is said
        std::deque<protocol::HelperReply> replies{};
        bool movedLate = false; // the helper moves the entry though its answer times out
    };
    const std::string away = "move sys.desktop -> sys.desktop.velmo-removed";
    const std::string back = "move sys.desktop.velmo-removed -> sys.desktop";
    const protocol::HelperReply timedOut{-1, "Helper moveLaunchAgentPlist timed out"};
    const Case cases[] = {
        {"during the readiness check", {}, std::chrono::milliseconds(5), {"ready?"}, false},
        {"while the move is on its way",
         {},
         std::chrono::milliseconds(15),
         {"ready?", away, back},
         false},
        // Called off before the helper was needed, the removal reports nothing.
        {"during a readiness check that fails",
         {HelperReadiness::needsApproval},
         std::chrono::milliseconds(5),
         {"ready?"},
         false},
        // Nothing went aside, so nothing is asked to come back.
        {"after a readiness check that failed",
         {HelperReadiness::needsApproval},
         std::chrono::milliseconds(50),
         {"ready?"},
         true},
        // The answer says it failed, the disk says it went aside: the undo brings it back.
        {"while a move the helper makes late is on its way",
         {},
         std::chrono::milliseconds(15),
         {"ready?", away, "reinstall(force)", away, back},
         false,
         {timedOut, timedOut},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir caseRoot;
        StartupRig r(StartupRig::linuxSources(caseRoot));
        const std::string folder = r.sources.folders[1].path;
        write(folder + "/sys.desktop", desktopEntry("Sys", "/usr/bin/sys"));
        r.scan();
        r.helper.readiness = c.readiness;
        r.helper.replies = c.replies;
        r.helper.moveDelay = std::chrono::milliseconds(20);
        r.service().remove(*r.item("sys"), true);
        r.worker.drain(); // the look for a paused copy beside the entry, before the helper's turn
        const auto undo = *r.service().pendingUndo.get();
        r.sched.advance(c.pressedAfter);
        r.service().undoRemove(undo);
        if (c.movedLate) {
            fs::rename(folder + "/sys.desktop", folder + "/sys.desktop.velmo-removed");
        }
        r.settle();
        EXPECT_EQ(r.helper.calls, c.calls);
        EXPECT_EQ(listing(folder), (std::set<std::string>{"sys.desktop"}));
        ASSERT_TRUE(r.item("sys"));
        EXPECT_FALSE(r.service().pendingUndo.get());
        EXPECT_EQ(r.service().helperUnavailable.get().has_value(), c.reported);
    }
}

// The user's last action is the last word on an entry: an Undo of a pause (or the row's Enable)
// waits for the outcome of that pause, calls it off while its move has not gone out, and no retry
// of the pause follows it. The helper may have made a move whose answer was lost; the undo then
// brings it back, and nothing pauses it again.
TEST_F(DesktopActions, AnUndoOfAPauseIsTheLastWord) {
    enum class Press { undo, enable, enableThenDisable };
    struct Case {
        const char* name;
        Press press;
        runtime::Duration pressedAfter;
        std::vector<std::string> calls;
        bool paused; // on disk at the end
        std::set<std::string> lostAfterMoving = {};
        std::map<std::string, HelperReply> answers = {};
    };
    const std::string away = "move sys.desktop -> sys.desktop.velmo-disabled";
    const std::string back = "move sys.desktop.velmo-disabled -> sys.desktop";
    const Case cases[] = {
        {"undone during the readiness check", Press::undo, 5ms, {"ready?"}, false},
        {"undone while the move is on its way",
         Press::undo,
         15ms,
         {"ready?", away, "ready?", back},
         false},
        // Before, the retry went out after the undo's move and paused the entry again.
        {"undone while a move whose answer is lost is on its way",
         Press::undo,
         15ms,
         {"ready?", away, "ready?", back},
         false,
         {away}},
        {"enabled by its row while a move whose answer is lost is on its way",
         Press::enable,
         15ms,
         {"ready?", away, "ready?", back},
         false,
         {away}},
        // Nothing was paused, so nothing is moved back, and nothing is said.
        {"undone while a move the helper refuses is on its way",
         Press::undo,
         15ms,
         {"ready?", away},
         false,
         {},
         {{away, {-1, "Rejected: not a regular file"}}}},
        // Enable and Disable again before the pause went out: it goes out once.
        {"enabled and disabled again during the readiness check",
         Press::enableThenDisable,
         5ms,
         {"ready?", "ready?", away},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir caseRoot;
        StartupRig r(StartupRig::linuxSources(caseRoot));
        const std::string folder = r.sources.folders[1].path;
        write(folder + "/sys.desktop", desktopEntry("Sys", "/usr/bin/sys"));
        r.scan();
        r.helper.moveDelay = 20ms;
        r.helper.lostAfterMoving = c.lostAfterMoving;
        r.helper.answers = c.answers;
        r.service().setEnabled(false, *r.item("sys"), true);
        r.worker.drain(); // the row checked against the disk
        r.sched.advance(c.pressedAfter);
        switch (c.press) {
        case Press::undo:
            r.service().undoPause(*r.service().pendingUndo.get());
            break;
        case Press::enable:
            r.service().setEnabled(true, *r.item("sys"), false);
            break;
        case Press::enableThenDisable:
            r.service().setEnabled(true, *r.item("sys"), false);
            r.service().setEnabled(false, *r.item("sys"), true);
            break;
        }
        r.settle();
        EXPECT_EQ(r.helper.calls, c.calls);
        EXPECT_EQ(listing(folder),
                  (std::set<std::string>{c.paused ? "sys.desktop.velmo-disabled" : "sys.desktop"}));
        ASSERT_TRUE(r.item("sys"));
        EXPECT_EQ(r.item("sys")->isEnabled, !c.paused) << "the row reads as the disk is";
        EXPECT_FALSE(r.service().helperUnavailable.get());
    }
}

TEST_F(DesktopActions, AnUndoTheHelperCouldNotDoIsSaidAndItsBackupKept) {
    write(xdg("sys.desktop"), desktopEntry("Sys", "/usr/bin/sys"));
    service().remove(scanned("sys"), true);
    rig.settle();
    const auto undo = *service().pendingUndo.get();
    // Not answered, nor once more after a reinstall.
    rig.helper.replies = {{-1, "No helper connection"}, {-1, "No helper connection"}};
    service().undoRemove(undo);
    rig.settle();
    const auto& failure = service().helperUnavailable.get();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->displayName, "Sys");
    EXPECT_EQ(failure->reason, Reason::notResponding);
    EXPECT_TRUE(failure->undoing);
    EXPECT_FALSE(service().pendingUndo.get());
    EXPECT_FALSE(rig.item("sys"));
    service().commitRemoval(undo);
    rig.settle();
    EXPECT_TRUE(fs::exists(xdg("sys.desktop.velmo-removed"))) << "never deleted after an undo";
}

// A unit and a desktop entry of one name are two programs: two items, each changed where its
// file lies.
TEST_F(DesktopActions, AUserEntryAndASystemUnitOfOneNameStayApart) {
    write(user("foo.desktop"), desktopEntry("Foo", "/usr/bin/foo", "Hidden=true\n"));
    write(units("foo.service"), unitFile("Foo daemon", "/usr/bin/food"));
    enable("foo.service");
    rig.scan();
    ASSERT_EQ(service().items.get().size(), 2u);
    ASSERT_TRUE(named("Foo daemon"));
    const StartupItem unit = *named("Foo daemon");
    EXPECT_TRUE(unit.isEnabled) << "the unit starts at boot";
    EXPECT_EQ(unit.plistURL, units("foo.service"));
    EXPECT_FALSE(unit.isUserWritable);
    ASSERT_TRUE(named("Foo"));
    EXPECT_FALSE(named("Foo")->isEnabled);
    EXPECT_NE(named("Foo")->id, unit.id);

    service().remove(unit, true);
    rig.settle();
    EXPECT_EQ(rig.helper.calls, (std::vector<std::string>{
                                    "ready?", "move foo.service -> foo.service.velmo-removed"}));
    EXPECT_TRUE(fs::exists(units("foo.service.velmo-removed")));
    EXPECT_TRUE(named("Foo")) << "the desktop entry stays";
}

// The folder of the file decides who renames it, whatever the item says of itself.
TEST_F(DesktopActions, ActionsGoWhereTheFileLies) {
    write(xdg("sys.desktop"), desktopEntry("Sys", "/usr/bin/sys"));
    auto sys = scanned("sys");
    sys.isUserWritable = true;
    service().setEnabled(false, sys, false);
    rig.settle();
    auto paused = *rig.item("sys");
    paused.isUserWritable = true;
    service().remove(paused, false);
    rig.settle();
    EXPECT_EQ(rig.helper.calls,
              (std::vector<std::string>{"ready?", "move sys.desktop -> sys.desktop.velmo-disabled",
                                        "ready?",
                                        "move sys.desktop.velmo-disabled -> "
                                        "sys.desktop.velmo-removed"}));
}

TEST_F(DesktopActions, HelperFailuresOfOneInstantDiffer) {
    write(xdg("sys.desktop"), desktopEntry("Sys", "/usr/bin/sys"));
    write(xdg("sys2.desktop"), desktopEntry("Sys", "/usr/bin/sys"));
    const auto sys = scanned("sys");
    const auto sys2 = *rig.item("sys2");
    std::vector<StartupItemService::HelperUnavailable> seen;
    auto sub = service().helperUnavailable.subscribe([&](const auto& v) {
        if (v) {
            seen.push_back(*v);
        }
    });
    rig.helper.readiness = {HelperReadiness::notResponding, HelperReadiness::notResponding};
    service().setEnabled(false, sys, false);
    service().setEnabled(false, sys2, false);
    rig.settle();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].shownAt, seen[1].shownAt);
    EXPECT_NE(seen[0], seen[1]);
}

TEST_F(DesktopActions, TheToastsRemediesGoToTheHelper) {
    service().reinstallHelper();
    service().openHelperApproval();
    rig.settle();
    EXPECT_EQ(rig.helper.calls, (std::vector<std::string>{"reinstall(force)", "approval"}));
}

// Launchd lists of the user's own folder are unloaded before they go aside and loaded after
// they come back; the way back from a removal runs nothing.
TEST(LaunchdActions, LaunchctlAroundLocalMoves) {
    TempDir root;
    StartupRig rig(StartupSources::forLaunchd(root.file("home"), root.path()));
    const auto folder = rig.sources.folders[0].path;
    const auto plist = write(folder + "/com.example.a.plist", launchdPlist("com.example.a"));
    rig.scan();
    const auto item = *rig.item("com.example.a");

    const auto finishRuns = [&] {
        for (int i = 0; i < 20; ++i) {
            rig.settle();
            if (rig.runner.pendingCount() == 0) {
                break;
            }
            rig.runner.finishNext();
        }
    };
    rig.service().setEnabled(false, item, true);
    rig.worker.drain(); // the row checked against the disk
    rig.sched.runPending();
    ASSERT_EQ(rig.runner.runs.size(), 1u);
    EXPECT_EQ(rig.runner.runs[0].arguments, (std::vector<std::string>{"unload", plist}));
    EXPECT_TRUE(fs::exists(plist)) << "unloaded first, then moved";
    finishRuns();
    EXPECT_TRUE(fs::exists(plist + ".velmo-disabled"));

    rig.service().undoPause(*rig.service().pendingUndo.get());
    rig.worker.drain(); // the paused file checked against the disk
    finishRuns();
    ASSERT_EQ(rig.runner.runs.size(), 2u);
    EXPECT_EQ(rig.runner.runs[1].arguments, (std::vector<std::string>{"load", plist}));
    EXPECT_TRUE(fs::exists(plist));

    rig.scan();
    rig.service().remove(*rig.item("com.example.a"), true);
    finishRuns();
    ASSERT_EQ(rig.runner.runs.size(), 3u);
    EXPECT_EQ(rig.runner.runs[2].arguments, (std::vector<std::string>{"unload", plist}));
    rig.service().undoRemove(*rig.service().pendingUndo.get());
    finishRuns();
    EXPECT_EQ(rig.runner.runs.size(), 3u);
    EXPECT_TRUE(fs::exists(plist));
}

} // namespace
} // namespace velmo::startup::test
