/*
 * Checks how StartupEntryMover renames desktop entries and systemd unit files between their plain
 * names and the .velmo-disabled and .velmo-removed names. Each test works on temporary folders
 * from ServiceFolders and sends systemctl calls to a FakeToolRunner, which a FakeSystemd answers.
 * After calling move, a test compares the reply, the folder listings, the state-folder records
 * (trimmed by stateLinesOf) and the systemctl calls that were recorded. The fixture's run hook
 * also saves what the unit folder held at each call, so the order of stop, rename and reload can
 * be checked. Table cases that need a clean start build their own folders, runner and mover, often
 * through RunningUnit.
 */
#include "helper/StartupEntryMover.h"
#include "protocol/Constants.h"
#include "runtime/Log.h"
#include "tests/helper/FakeSystemd.h"
#include "tests/helper/FakeToolRunner.h"
#include "tests/helper/ServiceFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <utility>

namespace velmo::helper {
namespace {

namespace fs = std::filesystem;
using protocol::HelperReply;
using test::FakeToolRunner;

// Service folders of its own holding one enabled, running unit, x.service, for table cases that
// each start afresh.
struct RunningUnit {
    // Members are built in declaration order, so folders must come first: config reads its paths,
    // and unit is built from folders.units.
    test::ServiceFolders folders;
    // The config is taken once and kept const, so the mover works on the fixture's temporary paths
    // and never on the host's.
    const ServiceConfig config = folders.config();
    FakeToolRunner runner;
    // Built on the runner declared just above it, which therefore already exists when this line
    // runs.
    test::FakeSystemd systemd{runner};
    // Receives config and runner, and both are declared before it so they are built first. Moving
    // this member above them would pass members that are not yet built.
    StartupEntryMover mover{config, runner};
    const std::string unit = folders.units + "/x.service";

    // The unit starts out enabled and active, with a non-empty file. An empty file would be
    // rejected as a mask.
    RunningUnit() {
        systemd.set("x.service", {"enabled", "active"});
        folders.dir.write("system/x.service", "[Service]");
    }
};

// Shares one set of folders, runner and mover across all the moves in a test, so later moves see
// the records and files that earlier moves left.
class StartupEntryMoverTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Runs on every tool call and records the first argument plus each name in the unit folder
        // at that moment. For example "stop x.service" followed by "daemon-reload
        // x.service.velmo-disabled" shows that the stop came before the rename and the reload came
        // after it.
        runner_.onRun = [this](const FakeToolRunner::Call& call) {
            // What the folder held when systemctl ran: the order of stop, rename and reload.
            std::string seen = call.arguments.empty() ? "" : call.arguments[0];
            // directory_iterator gives entries in an unspecified order. A joined string like this
            // is only stable when the folder holds a single file, which is the case where
            // seenAtCall_ is compared.
            for (const auto& e : fs::directory_iterator(folders_.units)) {
                seen += " " + e.path().filename().string();
            }
            seenAtCall_.push_back(seen);
        };
    }

    // Goes through the fixture's own mover, so its records and calls build up across a test.
    HelperReply move(const std::string& from, const std::string& to) {
        return mover_.move(from, to);
    }
    // Maps each name in the folder to something comparable: a symlink's target after "-> ",
    // "<dir>" for a folder, or else the file's text. Two listings are equal only if names, kinds
    // and contents all match.
    std::map<std::string, std::string> listing(const std::string& folder) const {
        std::map<std::string, std::string> out;
        for (const auto& e : fs::directory_iterator(folder)) {
            const auto name = e.path().filename().string();
            // The symlink test comes first because a directory_entry's is_directory follows links.
            // Checking it first would list a link to a folder as "<dir>" and hide that it is a
            // link.
            if (e.is_symlink()) {
                out[name] = "-> " + fs::read_symlink(e.path()).string();
            } else if (e.is_directory()) {
                out[name] = "<dir>";
            } else {
                out[name] = velmo::test::readAll(e.path().string());
            }
        }
        return out;
    }
    // The records in the state folder, each by what it says of its unit.
    std::map<std::string, std::string> records() const {
        // A record's text is cut to its state lines. Records written for different files or uids
        // then compare equal when they say the same thing about the unit.
        auto out = listing(folders_.state);
        for (auto& [name, text] : out) {
            text = test::stateLinesOf(text);
        }
        return out;
    }
    // a() builds a path in the autostart folder and u() builds one in the unit folder. Both take a
    // bare name, so tests can write the suffixes out in full.
    std::string a(const std::string& name) const { return folders_.autostart + "/" + name; }
    std::string u(const std::string& name) const { return folders_.units + "/" + name; }

    // The systemctl calls that change something, in order: what the queries led to.
    std::vector<std::string> actions() const {
        std::vector<std::string> out;
        for (const auto& call : runner_.calls()) {
            const auto& verb = call.arguments.at(0);
            if (verb != "is-enabled" && verb != "is-active") {
                out.push_back(verb +
                              (call.arguments.size() > 1 ? " " + call.arguments.back() : ""));
            }
        }
        return out;
    }

    // Same declaration-order dependency as in RunningUnit: config_, systemd_ and mover_ all need
    // members listed above them.
    test::ServiceFolders folders_;
    ServiceConfig config_ = folders_.config();
    FakeToolRunner runner_;
    test::FakeSystemd systemd_{runner_};
    StartupEntryMover mover_{config_, runner_};
    // Filled by the run hook set in SetUp, one entry per tool call, until a test clears it.
    std::vector<std::string> seenAtCall_;
};

// Covers every transition a desktop entry can take between plain, paused and removed, including a
// removed pause and the undo of that removal. Desktop entries never involve systemd, so the runner
// must see no calls at all.
TEST_F(StartupEntryMoverTest, PausesReenablesRemovesAndUndoesADesktopEntry) {
    folders_.dir.write("autostart/x.desktop", "entry");
    EXPECT_EQ(move(a("x.desktop"), a("x.desktop.velmo-disabled")), (HelperReply{0, "Moved"}));
    EXPECT_EQ(listing(folders_.autostart),
              (std::map<std::string, std::string>{{"x.desktop.velmo-disabled", "entry"}}));
    EXPECT_EQ(move(a("x.desktop.velmo-disabled"), a("x.desktop")), (HelperReply{0, "Moved"}));
    EXPECT_EQ(move(a("x.desktop"), a("x.desktop.velmo-removed")), (HelperReply{0, "Moved"}));
    // A paused entry removed, and that removal undone.
    EXPECT_EQ(move(a("x.desktop.velmo-removed"), a("x.desktop.velmo-disabled")),
              (HelperReply{0, "Moved"}));
    EXPECT_EQ(move(a("x.desktop.velmo-disabled"), a("x.desktop.velmo-removed")),
              (HelperReply{0, "Moved"}));
    EXPECT_EQ(move(a("x.desktop.velmo-removed"), a("x.desktop")), (HelperReply{0, "Moved"}));
    EXPECT_EQ(listing(folders_.autostart),
              (std::map<std::string, std::string>{{"x.desktop", "entry"}}));
    EXPECT_TRUE(runner_.calls().empty());
}

// A paused copy that is already at the destination is overwritten only if it has the same content.
// A different copy is first kept under the older-copy names: the plain "-old" name, then ".2",
// ".3" and so on.
TEST_F(StartupEntryMoverTest, ACopyInTheWayIsWrittenOverOnlyWhenItHoldsTheSameContent) {
    using Listing = std::map<std::string, std::string>;
    const std::string paused = "x.desktop.velmo-disabled";
    const std::string removed = "x.desktop.velmo-removed";
    const std::string old = "x.desktop.velmo-old";
    const std::string old2 = "x.desktop.velmo-old.2";
    const std::string old3 = "x.desktop.velmo-old.3";
    const HelperReply moved{0, "Moved"};
    struct Case {
        const char* name;
        // Every case writes "new" into the source, so "new" at the paused name afterwards shows
        // the move went through.
        std::string from; // holds "new"
        Listing before;   // besides `from`
        HelperReply reply;
        Listing after;
    };
    // Worked case: with paused "old", -old "oldest" and -old.2 "older", the old pause goes to
    // -old.3. If any of those names already holds "old", nothing new is kept. A free lower name
    // (-old when only -old.2 exists) is used first.
    const Case cases[] = {
        {"the same content", "x.desktop", {{paused, "new"}}, moved, {{paused, "new"}}},
        {"an older copy", "x.desktop", {{paused, "old"}}, moved, {{paused, "new"}, {old, "old"}}},
        {"an older copy of the same size",
         "x.desktop",
         {{paused, "NEW"}},
         moved,
         {{paused, "new"}, {old, "NEW"}}},
        {"an older copy kept already",
         "x.desktop",
         {{paused, "old"}, {old, "old"}},
         moved,
         {{paused, "new"}, {old, "old"}}},
        {"the same content, beside a copy kept before",
         "x.desktop",
         {{paused, "new"}, {old, "oldest"}},
         moved,
         {{paused, "new"}, {old, "oldest"}}},
        {"an older copy beside another kept before",
         "x.desktop",
         {{paused, "old"}, {old, "oldest"}},
         moved,
         {{paused, "new"}, {old, "oldest"}, {old2, "old"}}},
        {"an older copy beside several kept before",
         "x.desktop",
         {{paused, "old"}, {old, "oldest"}, {old2, "older"}},
         moved,
         {{paused, "new"}, {old, "oldest"}, {old2, "older"}, {old3, "old"}}},
        {"an older copy kept already under a later number",
         "x.desktop",
         {{paused, "old"}, {old, "oldest"}, {old3, "old"}},
         moved,
         {{paused, "new"}, {old, "oldest"}, {old3, "old"}}},
        {"an older copy where one kept before was deleted",
         "x.desktop",
         {{paused, "old"}, {old2, "older"}},
         moved,
         {{paused, "new"}, {old, "old"}, {old2, "older"}}},
        {"a removal undone over an older pause",
         removed,
         {{paused, "old"}},
         moved,
         {{paused, "new"}, {old, "old"}}},
    };
    // Each case builds its own folders, config, runner and mover, so files from one case cannot
    // change the result of the next.
    for (const auto& c : cases) {
        test::ServiceFolders folders;
        const auto config = folders.config();
        FakeToolRunner runner;
        StartupEntryMover mover(config, runner);
        folders.dir.write("autostart/" + c.from, "new");
        for (const auto& [name, content] : c.before) {
            folders.dir.write("autostart/" + name, content);
        }
        const std::string from = folders.autostart + "/" + c.from;
        // The destination is always the paused name. The last case starts from the removed name,
        // so undoing a removal goes through the same rules.
        EXPECT_EQ(mover.move(from, folders.autostart + "/" + paused), c.reply) << c.name;
        EXPECT_EQ(listing(folders.autostart), c.after) << c.name;
    }
}

// An older-copy name held by a symlink counts only if it is that same link. Its target is never
// read, so a matching file outside the folder does not count as the kept copy.
TEST_F(StartupEntryMoverTest, AKeptCopyIsALinkOnlyToTheSameTarget) {
    folders_.dir.write("autostart/x.desktop", "new");
    folders_.dir.write("autostart/x.desktop.velmo-disabled", "old");
    folders_.dir.write("outside/old", "old");
    // The link's target sits outside the autostart folder and holds the same "old" text as the
    // paused copy.
    fs::create_symlink(folders_.dir.file("outside/old"), a("x.desktop.velmo-old"));
    // The link is not followed: what it names outside the folder is not the copy kept, so the
    // paused copy is kept under a name of its own, and the link stays.
    EXPECT_EQ(move(a("x.desktop"), a("x.desktop.velmo-disabled")), (HelperReply{0, "Moved"}));
    EXPECT_EQ(listing(folders_.autostart),
              (std::map<std::string, std::string>{
                  {"x.desktop.velmo-disabled", "new"},
                  {"x.desktop.velmo-old", "-> " + folders_.dir.file("outside/old")},
                  {"x.desktop.velmo-old.2", "old"}}));
}

// When a paused unit is kept aside as an older copy, its record is deleted, because the copy is no
// longer paused. The new pause's record ("active") then decides that the next Enable starts the
// unit.
TEST_F(StartupEntryMoverTest, AnOlderPausedUnitIsKeptAsideWithoutItsRecord) {
    // Paused while stopped, with one ExecStart...
    folders_.dir.write("system/x.service", "[Service]\nExecStart=/usr/bin/old\n");
    // Stopped at the first pause, so any record from that pause says inactive. The test checks
    // that this record does not outlive the move that keeps the copy aside.
    systemd_.set("x.service", {"enabled", "inactive"});
    ASSERT_EQ(move(u("x.service"), u("x.service.velmo-disabled")), (HelperReply{0, "Moved"}));
    // ...then a new one runs in its place and is paused too.
    folders_.dir.write("system/x.service", "[Service]\nExecStart=/usr/bin/new\n");
    systemd_.set("x.service", {"enabled", "active"});
    EXPECT_EQ(move(u("x.service"), u("x.service.velmo-disabled")), (HelperReply{0, "Moved"}));
    EXPECT_EQ(listing(folders_.units),
              (std::map<std::string, std::string>{
                  {"x.service.velmo-disabled", "[Service]\nExecStart=/usr/bin/new\n"},
                  {"x.service.velmo-old", "[Service]\nExecStart=/usr/bin/old\n"}}));
    // The copy kept is paused no longer, so its record went with it; the new pause has its own.
    EXPECT_EQ(records(),
              (std::map<std::string, std::string>{{"x.service.velmo-disabled.state", "active\n"}}));
    // The "active" record belongs to the current pause, so re-enabling starts the unit and the
    // record is used up, leaving the state folder empty.
    EXPECT_EQ(move(u("x.service.velmo-disabled"), u("x.service")), (HelperReply{0, "Moved"}));
    EXPECT_EQ(actions().back(), "start x.service");
    EXPECT_EQ(systemd_.active("x.service"), "active");
    EXPECT_TRUE(fs::is_empty(folders_.state));
}

// An older copy is kept only inside a move that needs its name: asked for from outside, keeping a
// paused unit's file under any older-copy name would drop the only note that it ran, and hide it
// from every list.
TEST_F(StartupEntryMoverTest, NoCallerMayAskToKeepACopyAsTheOlderOne) {
    // A removed entry and a paused unit with its record give both kinds of source. Every renaming
    // attempt below must leave them as they are.
    folders_.dir.write("autostart/x.desktop.velmo-removed", "entry");
    folders_.dir.write("system/x.service", "[Service]");
    systemd_.set("x.service", {"enabled", "active"});
    ASSERT_EQ(move(u("x.service"), u("x.service.velmo-disabled")), (HelperReply{0, "Moved"}));
    const auto entries = listing(folders_.autostart);
    const auto units = listing(folders_.units);
    const auto records = listing(folders_.state);
    const auto calls = runner_.calls().size();
    // The same rejection as any rename that neither adds nor removes one of the two suffixes. An
    // older-copy name is therefore never a valid destination from outside.
    const HelperReply rejected{
        -1, "Rejected: rename must add or remove .velmo-disabled or .velmo-removed"};
    // Tries every older-copy name that protocol::oldCopyNameOf can form, from 1 up to
    // kMaxOlderCopies, for both an entry and a unit.
    for (int number = 1; number <= protocol::kMaxOlderCopies; ++number) {
        EXPECT_EQ(
            move(a("x.desktop.velmo-removed"), a(protocol::oldCopyNameOf("x.desktop", number))),
            rejected);
        EXPECT_EQ(
            move(u("x.service.velmo-disabled"), u(protocol::oldCopyNameOf("x.service", number))),
            rejected);
    }
    // Listings, records and the number of tool calls are all unchanged, so rejection happens
    // before any query to systemd.
    EXPECT_EQ(listing(folders_.autostart), entries);
    EXPECT_EQ(listing(folders_.units), units);
    EXPECT_EQ(listing(folders_.state), records);
    EXPECT_EQ(runner_.calls().size(), calls);
    // The record kept says it ran: the Enable starts it.
    EXPECT_EQ(move(u("x.service.velmo-disabled"), u("x.service")), (HelperReply{0, "Moved"}));
    EXPECT_EQ(actions().back(), "start x.service");
}

// A rename between two links of one file succeeds and changes nothing, so such a move is refused
// before anything is asked of systemd or recorded: the source name would stay, and a unit paused
// in name only would start again with the computer.
TEST_F(StartupEntryMoverTest, AMoveBetweenTwoNamesOfOneFileIsRefused) {
    // For each case, the source and destination are made two hard links of one inode. rename(2)
    // between two links of the same file reports success and does nothing, so only an explicit
    // check can catch this.
    struct Case {
        std::string folder;
        std::string from;
        std::string to;
    };
    // Covers entries and units, adding a suffix, swapping suffixes and removing one.
    const Case cases[] = {
        {"autostart", "x.desktop", "x.desktop.velmo-disabled"},
        {"autostart", "x.desktop.velmo-disabled", "x.desktop.velmo-removed"},
        {"autostart", "x.desktop.velmo-disabled", "x.desktop"},
        {"system", "x.service", "x.service.velmo-disabled"},
        {"system", "x.service", "x.service.velmo-removed"},
        {"system", "x.service.velmo-disabled", "x.service.velmo-removed"},
        {"system", "x.service.velmo-disabled", "x.service"},
    };
    for (const auto& c : cases) {
        const std::string name = c.from + " -> " + c.to;
        RunningUnit x;
        // Binds RunningUnit's six members by reference, in declaration order. Reordering that
        // struct's members would silently rebind these names.
        auto& [folders, config, runner, systemd, mover, unit] = x;
        const std::string from = folders.dir.file(c.folder + "/" + c.from);
        const std::string to = folders.dir.file(c.folder + "/" + c.to);
        // The running unit's file is removed first, so the only file left is the one named by the
        // case. FakeSystemd still reports x.service as active.
        fs::remove(unit);
        folders.dir.write(c.folder + "/" + c.from, "[Service]");
        // After this line, the source and destination are one file under two names.
        fs::create_hard_link(from, to);
        EXPECT_EQ(mover.move(from, to), (HelperReply{-1, "Move failed: " + c.from + " and " + c.to +
                                                             " are two names of one file"}))
            << name;
        // Both names remain, no tool was called, the unit is still active and no record was
        // written, so the refusal came before any step.
        EXPECT_TRUE(fs::exists(from)) << name;
        EXPECT_TRUE(fs::exists(to)) << name;
        EXPECT_TRUE(runner.calls().empty()) << name;
        EXPECT_EQ(systemd.active("x.service"), "active") << name;
        EXPECT_TRUE(fs::is_empty(folders.state)) << name;
    }
}

// A leftover removed beside its stale paused copy takes the copy along under the copy's own
// removed name, and the removal's undo brings both back; neither move ever replaces anything,
// not even a copy of the same content, nor moves anything but a regular file.
TEST_F(StartupEntryMoverTest, APausedCopyGoesAsideWithItsEntryAndComesBackWithIt) {
    using Listing = std::map<std::string, std::string>;
    // The stale paused copy is set aside under its own name with ".velmo-removed" appended, so it
    // never collides with the entry's removed name.
    const std::string copy = "x.desktop.velmo-disabled";
    const std::string copyAside = "x.desktop.velmo-disabled.velmo-removed";
    folders_.dir.write("autostart/x.desktop", "entry");
    folders_.dir.write("autostart/" + copy, "stale");
    const HelperReply moved{0, "Moved"};
    // The copy goes first, then the entry. Undoing reverses that order.
    EXPECT_EQ(move(a(copy), a(copyAside)), moved);
    EXPECT_EQ(move(a("x.desktop"), a("x.desktop.velmo-removed")), moved);
    EXPECT_EQ(listing(folders_.autostart),
              (Listing{{"x.desktop.velmo-removed", "entry"}, {copyAside, "stale"}}));
    EXPECT_EQ(move(a("x.desktop.velmo-removed"), a("x.desktop")), moved);
    EXPECT_EQ(move(a(copyAside), a(copy)), moved);
    EXPECT_EQ(listing(folders_.autostart), (Listing{{"x.desktop", "entry"}, {copy, "stale"}}));
    // A repeated undo whose source has already moved counts as success, with its own message, and
    // touches nothing.
    EXPECT_EQ(move(a(copyAside), a(copy)), (HelperReply{0, "Source already gone"}));

    const HelperReply destination{-1, "Move failed: destination exists"};
    // With files at both names, the move fails in both directions even though the contents match,
    // and the listing is unchanged.
    folders_.dir.write("autostart/" + copyAside, "stale");
    const auto both = listing(folders_.autostart);
    EXPECT_EQ(move(a(copy), a(copyAside)), destination);
    EXPECT_EQ(move(a(copyAside), a(copy)), destination);
    EXPECT_EQ(listing(folders_.autostart), both);

    fs::remove(a(copyAside));
    fs::remove(a(copy));
    // A symlink at the paused-copy name is rejected rather than moved. The link stays, the target
    // name stays absent, and no tool is ever called.
    fs::create_symlink(a("x.desktop"), a(copy));
    EXPECT_EQ(move(a(copy), a(copyAside)), (HelperReply{-1, "Rejected: not a regular file"}));
    EXPECT_TRUE(fs::is_symlink(a(copy)));
    EXPECT_FALSE(fs::exists(a(copyAside)));
    EXPECT_TRUE(runner_.calls().empty());
}

// A paused unit's copy set aside with its entry is already stopped and out of systemd's sight:
// nothing of systemd's is asked. Its record goes with it and comes back with it, so the undo
// leaves it paused as it was, and a later Enable starts it because it ran before its pause.
TEST_F(StartupEntryMoverTest, APausedUnitsCopySetAsideTakesItsRecordAlongAndBack) {
    using Listing = std::map<std::string, std::string>;
    // The paused unit was running, so its record says "active". That record must travel with the
    // copy.
    folders_.dir.write("system/x.service", "[Service]\n# old");
    systemd_.set("x.service", {"enabled", "active"});
    ASSERT_EQ(move(u("x.service"), u("x.service.velmo-disabled")), (HelperReply{0, "Moved"}));
    // A new unit of that name, left stopped, then removed with the old one's paused copy.
    folders_.dir.write("system/x.service", "[Service]\n# new");
    systemd_.set("x.service", {"enabled", "inactive"});
    // One left by a file of that name long gone must not stand in for the copy's.
    folders_.dir.write("state/x.service.velmo-disabled.velmo-removed.state", "inactive\n");
    const auto before = actions();
    EXPECT_EQ(move(u("x.service.velmo-disabled"), u("x.service.velmo-disabled.velmo-removed")),
              (HelperReply{0, "Moved"}));
    // The paused copy is already stopped and unknown to systemd, so moving it aside makes no
    // systemctl call.
    EXPECT_EQ(actions(), before);
    EXPECT_EQ(records(), (Listing{{"x.service.velmo-disabled.velmo-removed.state", "active\n"}}));
    // The new, stopped unit is removed normally, with its own stop and reload.
    EXPECT_EQ(move(u("x.service"), u("x.service.velmo-removed")), (HelperReply{0, "Moved"}));

    // The undo: the entry back (not started: it was not running), then the copy.
    EXPECT_EQ(move(u("x.service.velmo-removed"), u("x.service")), (HelperReply{0, "Moved"}));
    // Restoring the entry reloads systemd but does not start the unit, because it was inactive.
    // Then restoring the copy must add no calls.
    const auto undone = actions();
    EXPECT_EQ(move(u("x.service.velmo-disabled.velmo-removed"), u("x.service.velmo-disabled")),
              (HelperReply{0, "Moved"}));
    EXPECT_EQ(actions(), undone);
    EXPECT_EQ(listing(folders_.units), (Listing{{"x.service", "[Service]\n# new"},
                                                {"x.service.velmo-disabled", "[Service]\n# old"}}));
    // The copy's record is back under its paused name, still saying "active".
    EXPECT_EQ(records(), (Listing{{"x.service.velmo-disabled.state", "active\n"}}));

    // Frees the plain name by hand, so the old copy can be re-enabled into it.
    fs::rename(u("x.service"), u("x.service.old"));
    // The returned record says the unit ran, so the Enable ends with a start and uses the record
    // up.
    EXPECT_EQ(move(u("x.service.velmo-disabled"), u("x.service")), (HelperReply{0, "Moved"}));
    EXPECT_EQ(actions().back(), "start x.service");
    EXPECT_TRUE(fs::is_empty(folders_.state));
}

// Re-enabling is refused when the plain name is already taken. The file set aside stays paused and
// the current entry is unchanged.
TEST_F(StartupEntryMoverTest, RemovingASuffixNeverReplacesAnything) {
    folders_.dir.write("autostart/x.desktop", "current");
    folders_.dir.write("autostart/x.desktop.velmo-disabled", "backup");
    const auto before = listing(folders_.autostart);
    EXPECT_EQ(move(a("x.desktop.velmo-disabled"), a("x.desktop")),
              (HelperReply{-1, "Move failed: destination exists"}));
    EXPECT_EQ(listing(folders_.autostart), before);
}

// A folder or symlink is never moved, and a folder or symlink at the destination blocks the move.
// A symlink's target outside the folder is never written.
TEST_F(StartupEntryMoverTest, DirectoriesAndSymlinksAreNeverMovedOrReplaced) {
    folders_.dir.write("outside/target.desktop", "not ours");
    folders_.dir.write("autostart/real.desktop", "real");
    fs::create_directories(a("dir.desktop"));
    fs::create_symlink(folders_.dir.file("outside/target.desktop"), a("link.desktop"));
    fs::create_directories(a("real.desktop.velmo-disabled"));
    folders_.dir.write("autostart/other.desktop", "other");
    fs::create_symlink(folders_.dir.file("outside/target.desktop"),
                       a("other.desktop.velmo-removed"));
    const auto before = listing(folders_.autostart);

    const HelperReply notRegular{-1, "Rejected: not a regular file"};
    const HelperReply destination{-1, "Move failed: destination exists"};
    // A folder as source and a link as source both get the regular-file rejection.
    EXPECT_EQ(move(a("dir.desktop"), a("dir.desktop.velmo-disabled")), notRegular);
    EXPECT_EQ(move(a("link.desktop"), a("link.desktop.velmo-disabled")), notRegular);
    // A folder at the paused name and a link at the removed name both report that the destination
    // exists, and neither is replaced.
    EXPECT_EQ(move(a("real.desktop"), a("real.desktop.velmo-disabled")), destination);
    EXPECT_EQ(move(a("other.desktop"), a("other.desktop.velmo-removed")), destination);
    EXPECT_EQ(listing(folders_.autostart), before);
    EXPECT_EQ(velmo::test::readAll(folders_.dir.file("outside/target.desktop")), "not ours");
}

// The autostart path is replaced by a symlink to another folder. The move must fail rather than
// rename inside the folder the link points to.
TEST_F(StartupEntryMoverTest, SymlinkedFolderIsNotFollowed) {
    folders_.dir.write("elsewhere/x.desktop", "entry");
    fs::remove(folders_.autostart);
    fs::create_directory_symlink(folders_.dir.file("elsewhere"), folders_.autostart);
    const auto reply = move(a("x.desktop"), a("x.desktop.velmo-disabled"));
    EXPECT_EQ(reply.exitCode, -1);
    // Only the prefix is checked, because the rest of the message comes from the failing call.
    EXPECT_TRUE(reply.output.starts_with("Move failed: ")) << reply.output;
    EXPECT_TRUE(fs::exists(folders_.dir.file("elsewhere/x.desktop")));
}

// A source that is missing counts as done. For a unit, systemd is not even asked.
TEST_F(StartupEntryMoverTest, MissingSourceIsSuccessAndTouchesNothing) {
    EXPECT_EQ(move(u("gone.service"), u("gone.service.velmo-disabled")),
              (HelperReply{0, "Source already gone"}));
    EXPECT_TRUE(runner_.calls().empty());
    // The same answer comes back when the whole autostart folder is gone.
    fs::remove(folders_.autostart);
    EXPECT_EQ(move(a("x.desktop"), a("x.desktop.velmo-disabled")),
              (HelperReply{0, "Source already gone"}));
}

// Rejects a name in a subfolder, a path that goes through "..", and a rename that does not add or
// remove a suffix. Each is refused with exit code -1, before any disk change or tool call.
TEST_F(StartupEntryMoverTest, RejectionsLeaveTheDiskAlone) {
    folders_.dir.write("autostart/x.desktop", "entry");
    folders_.dir.write("autostart/sub/y.desktop", "nested");
    const auto before = listing(folders_.autostart);
    EXPECT_EQ(move(a("sub/y.desktop"), a("sub/y.desktop.velmo-disabled")).exitCode, -1);
    EXPECT_EQ(
        move(a("../autostart/x.desktop"), a("../autostart/x.desktop.velmo-disabled")).exitCode, -1);
    EXPECT_EQ(move(a("x.desktop"), a("y.desktop")).exitCode, -1);
    EXPECT_EQ(listing(folders_.autostart), before);
    EXPECT_TRUE(runner_.calls().empty());
}

// A pause queries, stops without blocking, renames, then reloads. A re-enable renames back,
// reloads, queries and starts. seenAtCall_ shows when the file changed name relative to each call.
TEST_F(StartupEntryMoverTest, UnitIsStoppedBeforeItGoesAsideAndStartedAfterItComesBack) {
    folders_.dir.write("system/x.service", "[Service]");
    systemd_.set("x.service", {"enabled", "active"});
    EXPECT_EQ(move(u("x.service"), u("x.service.velmo-disabled")), (HelperReply{0, "Moved"}));
    using Call = FakeToolRunner::Call;
    EXPECT_EQ(runner_.calls(),
              (std::vector<Call>{{"/fake/systemctl", {"is-enabled", "--", "x.service"}},
                                 {"/fake/systemctl", {"is-active", "--", "x.service"}},
                                 {"/fake/systemctl", {"stop", "--no-block", "--", "x.service"}},
                                 {"/fake/systemctl", {"daemon-reload"}}}));
    // The stop still sees x.service, while the reload already sees x.service.velmo-disabled, so
    // the rename happens between them.
    EXPECT_EQ(seenAtCall_, (std::vector<std::string>{"is-enabled x.service", "is-active x.service",
                                                     "stop x.service",
                                                     "daemon-reload x.service.velmo-disabled"}));

    // Swapping suffixes leaves the unit alone.
    EXPECT_EQ(move(u("x.service.velmo-disabled"), u("x.service.velmo-removed")),
              (HelperReply{0, "Moved"}));
    // Still 4 calls: swapping one suffix for the other makes no call to systemd.
    EXPECT_EQ(runner_.calls().size(), 4u);

    seenAtCall_.clear();
    EXPECT_EQ(move(u("x.service.velmo-removed"), u("x.service")), (HelperReply{0, "Moved"}));
    const auto calls = runner_.calls();
    // The 4 calls from the pause plus 3 from the re-enable: daemon-reload, is-enabled and start.
    // There is no is-active, because the record answers that.
    ASSERT_EQ(calls.size(), 7u);
    EXPECT_EQ(calls[4], (Call{"/fake/systemctl", {"daemon-reload"}}));
    EXPECT_EQ(calls[5], (Call{"/fake/systemctl", {"is-enabled", "--", "x.service"}}));
    EXPECT_EQ(calls[6], (Call{"/fake/systemctl", {"start", "--no-block", "--", "x.service"}}));
    EXPECT_EQ(seenAtCall_, (std::vector<std::string>{"daemon-reload x.service",
                                                     "is-enabled x.service", "start x.service"}));
}

// A unit's state when paused decides whether it is started on return, even after a removal in
// between. The stop and reload happen every time, including for a unit that was already inactive
// or failed.
TEST_F(StartupEntryMoverTest, PausedUnitComesBackAsItWas) {
    struct Case {
        std::string active;
        std::vector<std::string> actions;
    };
    const Case cases[] = {
        {"active", {"stop x.service", "daemon-reload", "daemon-reload", "start x.service"}},
        {"activating", {"stop x.service", "daemon-reload", "daemon-reload", "start x.service"}},
        // Left stopped on purpose (or failed): pausing and re-enabling never starts it.
        {"inactive", {"stop x.service", "daemon-reload", "daemon-reload"}},
        {"failed", {"stop x.service", "daemon-reload", "daemon-reload"}},
    };
    for (const auto& c : cases) {
        test::ServiceFolders folders;
        const auto config = folders.config();
        FakeToolRunner runner;
        test::FakeSystemd systemd(runner);
        systemd.set("x.service", {"enabled", c.active});
        StartupEntryMover mover(config, runner);
        folders.dir.write("system/x.service", "[Service]");
        const std::string unit = folders.units + "/x.service";
        // Paused, then removed, then brought back: the state before the pause decides.
        EXPECT_EQ(mover.move(unit, unit + ".velmo-disabled"), (HelperReply{0, "Moved"}));
        EXPECT_EQ(mover.move(unit + ".velmo-disabled", unit + ".velmo-removed"),
                  (HelperReply{0, "Moved"}));
        // Whatever systemd says by now, the record of the pause decides.
        systemd.set("x.service", {"enabled", "inactive"});
        // Worked trace for "active": the pause adds stop and daemon-reload, the swap adds nothing,
        // the return adds daemon-reload and start. That gives the four actions in the table.
        EXPECT_EQ(mover.move(unit + ".velmo-removed", unit), (HelperReply{0, "Moved"}));
        std::vector<std::string> seen;
        for (const auto& call : runner.calls()) {
            const auto& verb = call.arguments.at(0);
            if (verb != "is-enabled" && verb != "is-active") {
                seen.push_back(verb +
                               (call.arguments.size() > 1 ? " " + call.arguments.back() : ""));
            }
        }
        EXPECT_EQ(seen, c.actions) << c.active;
        // Once the unit is back under its plain name, its record is deleted whichever way it was
        // used.
        EXPECT_TRUE(fs::is_empty(folders.state)) << "the record outlives its use: " << c.active;
    }
}

// Cases share the fixture's folders but use different unit names, so their files build up without
// colliding. The rejections happen before any stop or reload.
TEST_F(StartupEntryMoverTest, OnlyTheAdministratorsOwnEnabledUnitsAreMovedAside) {
    const HelperReply empty{-1, "Rejected: empty unit file (it masks a unit)"};
    const HelperReply shadow{-1, "Rejected: another unit folder defines a unit of the same name"};
    const HelperReply disabled{-1, "Rejected: unit is not enabled"};
    struct Case {
        const char* name;
        std::string unit;
        std::string contents;
        std::string enabled;
        // What else defines the unit, under the fixture's folder: a package's unit of the same or
        // the template's name, or an init script the unit replaces.
        std::string elsewhere;
        std::string wantsLink; // a *.wants folder holding a link of the unit's name
        HelperReply reply;
    };
    // "elsewhere" paths fall under the config's other unit folders or its init-script folder. The
    // config also lists a folder that does not exist, which the checks must tolerate.
    const Case cases[] = {
        {"a mask", "m.service", "", "masked", "usr-lib-systemd/m.service", "", empty},
        {"an empty file", "e.service", "", "enabled", "", "", empty},
        {"a full copy of a vendor unit", "c.service", "[Service]", "enabled",
         "usr-lib-systemd/c.service", "", shadow},
        {"an instance of a vendor template", "t@one.service", "[Service]", "enabled",
         "usr-lib-systemd/t@.service", "", shadow},
        // systemd generates no twin while the unit is there: only the script itself shows it.
        {"the replacement of an init script", "i.service", "[Service]", "enabled", "init.d/i", "",
         shadow},
        {"the replacement of a .sh init script", "j.service", "[Service]", "enabled", "init.d/j.sh",
         "", shadow},
        {"disabled", "d.service", "[Service]", "disabled", "", "", disabled},
        {"static", "s.service", "[Service]", "static", "", "", disabled},
        {"enabled only for this boot", "r.service", "[Service]", "enabled-runtime", "", "",
         disabled},
        {"enabled", "ok.service", "[Service]", "enabled", "", "", {0, "Moved"}},
        {"named by a wants link",
         "w.service",
         "[Service]",
         "disabled",
         "",
         "multi-user.target.wants",
         {0, "Moved"}},
    };
    for (const auto& c : cases) {
        folders_.dir.write("system/" + c.unit, c.contents);
        // Every case reports the unit as active, so only the file, the other folders and the
        // enablement decide the reply.
        systemd_.set(c.unit, {c.enabled, "active"});
        if (!c.elsewhere.empty()) {
            folders_.dir.write(c.elsewhere, "[Service]");
        }
        if (!c.wantsLink.empty()) {
            // A link in a *.wants folder counts as enabled even when is-enabled says "disabled",
            // as in the w.service case.
            fs::create_directories(u(c.wantsLink));
            fs::create_symlink(u(c.unit), u(c.wantsLink + "/" + c.unit));
        }
        const auto before = actions().size();
        // Tried as a removal. Rejections are the same whichever suffix is asked for.
        EXPECT_EQ(move(u(c.unit), u(c.unit + ".velmo-removed")), c.reply) << c.name;
        // Only rejected cases are checked further: the file keeps its contents and no stop or
        // reload was added.
        if (c.reply.exitCode != 0) {
            EXPECT_EQ(velmo::test::readAll(u(c.unit)), c.contents) << c.name;
            EXPECT_EQ(actions().size(), before) << c.name << ": nothing stopped or reloaded";
        }
    }
}

// After a pause of a running unit, the record is spoiled in one of five ways. The Enable still
// succeeds, but with no start call, because the record can no longer be relied on.
TEST_F(StartupEntryMoverTest, WithoutATrustworthyRecordAReenabledUnitIsNotStarted) {
    struct Case {
        const char* name;
        std::function<void(const std::string& record)> spoil;
    };
    const Case cases[] = {
        {"lost", [](const std::string& r) { fs::remove(r); }},
        {"garbled", [](const std::string& r) { std::ofstream(r, std::ios::trunc) << "activ"; }},
        {"writable by others",
         [](const std::string& r) {
             // Adds write permission for others, leaving the rest of the record's mode unchanged.
             fs::permissions(r, fs::perms::others_write, fs::perm_options::add);
         }},
        {"a symlink",
         [](const std::string& r) {
             // The content stays the same, now behind a symlink, so the check must be on the
             // file's kind, not its text.
             const auto real = r + ".real";
             fs::rename(r, real);
             fs::create_symlink(real, r);
         }},
        {"in a folder writable by others",
         [](const std::string& r) {
             // The record itself is untouched, but its folder becomes open to others.
             fs::permissions(fs::path(r).parent_path(), fs::perms::others_all,
                             fs::perm_options::add);
         }},
    };
    for (const auto& c : cases) {
        RunningUnit x;
        auto& [folders, config, runner, systemd, mover, unit] = x;
        EXPECT_EQ(mover.move(unit, unit + ".velmo-disabled"), (HelperReply{0, "Moved"}));
        const std::string record = folders.state + "/x.service.velmo-disabled.state";
        ASSERT_TRUE(fs::exists(record)) << c.name;
        c.spoil(record);
        // The reply is still "Moved": a record that cannot be used stops only the start, not the
        // rename.
        EXPECT_EQ(mover.move(unit + ".velmo-disabled", unit), (HelperReply{0, "Moved"}));
        for (const auto& call : runner.calls()) {
            EXPECT_NE(call.arguments.at(0), "start") << c.name;
        }
    }
}

// The record is written before the stop. When writing fails, the pause is abandoned before systemd
// is touched, and the old, stale record is deleted.
TEST_F(StartupEntryMoverTest, APauseThatCannotBeRecordedDoesNotHappen) {
    folders_.dir.write("system/x.service", "[Service]");
    systemd_.set("x.service", {"enabled", "active"});
    EXPECT_EQ(move(u("x.service"), u("x.service.velmo-disabled")), (HelperReply{0, "Moved"}));
    // Put back by hand and left stopped, as the README explains: the record still says "active".
    fs::rename(u("x.service.velmo-disabled"), u("x.service"));
    systemd_.set("x.service", {"enabled", "inactive"});
    // The next record cannot be written (its temporary name is taken by a folder that cannot be
    // removed, as a full disk or an I/O error would fail it).
    folders_.dir.write("state/x.service.velmo-disabled.state.new/blocker", "");
    const auto before = actions().size();
    EXPECT_EQ(move(u("x.service"), u("x.service.velmo-disabled")),
              (HelperReply{-1, "Move failed: cannot record whether the unit was running"}));
    EXPECT_EQ(listing(folders_.units),
              (std::map<std::string, std::string>{{"x.service", "[Service]"}}));
    // The record comes before the stop: nothing was stopped or reloaded.
    EXPECT_EQ(actions().size(), before);
    // If the stale "active" record stayed, a later Enable would start a unit that was stopped when
    // it was paused.
    EXPECT_FALSE(fs::exists(folders_.state + "/x.service.velmo-disabled.state"))
        << "the stale record is gone";

    // Paused by hand now, then re-enabled: nothing says it ran, so it stays stopped.
    fs::rename(u("x.service"), u("x.service.velmo-disabled"));
    EXPECT_EQ(move(u("x.service.velmo-disabled"), u("x.service")), (HelperReply{0, "Moved"}));
    // With no record, re-enabling ends at the reload and nothing is started.
    EXPECT_EQ(actions().back(), "daemon-reload");
}

// When the rename fails after the stop, the mover returns a running unit to where it was and
// starts it again. A stopped unit stays stopped. Neither case reloads systemd, and neither leaves
// a record.
TEST_F(StartupEntryMoverTest, AFailedMovePutsTheUnitBackAsItWas) {
    // Each const char* in the list is copied into a std::string, so `active == "active"` compares
    // text, not pointers.
    for (const std::string active : {"active", "inactive"}) {
        test::ServiceFolders folders;
        const auto config = folders.config();
        FakeToolRunner runner;
        test::FakeSystemd systemd(runner);
        systemd.set("x.service", {"enabled", active});
        StartupEntryMover mover(config, runner);
        const std::string unit = folders.units + "/x.service";
        folders.dir.write("system/x.service", "[Service]");
        // Captures unit by reference. It stays valid because runner and unit both belong to the
        // same loop iteration.
        runner.onRun = [&unit](const FakeToolRunner::Call& call) {
            if (call.arguments.at(0) == "stop") {
                // Something takes the destination between the checks and the rename.
                fs::create_directories(unit + ".velmo-disabled");
            }
        };
        EXPECT_EQ(mover.move(unit, unit + ".velmo-disabled"),
                  (HelperReply{-1, "Move failed: destination exists"}));
        std::vector<std::string> verbs;
        for (const auto& call : runner.calls()) {
            verbs.push_back(call.arguments.at(0));
        }
        const std::vector<std::string> expected =
            active == "active"
                ? std::vector<std::string>{"is-enabled", "is-active", "stop", "start"}
                : std::vector<std::string>{"is-enabled", "is-active", "stop"};
        EXPECT_EQ(verbs, expected) << active;
        EXPECT_EQ(velmo::test::readAll(unit), "[Service]");
        // The record written before the stop is removed once the pause fails.
        EXPECT_TRUE(fs::is_empty(folders.state)) << active;
    }
}

// Records each line with its level.
struct LevelCapture {
    // Replaces the global log sink for as long as this object lives, and the destructor resets it
    // to empty. The sink captures this, so copying is deleted: a copy would leave the sink writing
    // into the original.
    LevelCapture() {
        velmo::runtime::Log::setSink([this](velmo::runtime::LogLevel level, std::string_view,
                                            std::string_view m) { lines.emplace_back(level, m); });
    }
    ~LevelCapture() { velmo::runtime::Log::setSink({}); }
    LevelCapture(const LevelCapture&) = delete;
    LevelCapture& operator=(const LevelCapture&) = delete;
    // True when some line logged at error level contains part as a substring.
    bool hasError(const std::string& part) const {
        return std::any_of(lines.begin(), lines.end(), [&part](const auto& l) {
            return l.first == velmo::runtime::LogLevel::error &&
                   l.second.find(part) != std::string::npos;
        });
    }
    std::vector<std::pair<velmo::runtime::LogLevel, std::string>> lines;
};

// A pause needs a clear state from is-active and a successful stop. Otherwise the file stays,
// nothing is recorded, and the unit's name appears in an error-level log line.
TEST_F(StartupEntryMoverTest, AUnitIsPausedOnlyWhenSystemdAnswers) {
    struct Case {
        const char* name;
        std::optional<CommandResult> isActive; // nullopt: systemd's own answer
        std::optional<CommandResult> stop;
        HelperReply reply;
        std::vector<std::string> verbs;
    };
    // Exit code 1 with a bus error on stderr, standing in for systemctl being unable to reach
    // systemd.
    const CommandResult noBus{1, "", "Failed to connect to bus: No such file or directory\n"};
    const Case cases[] = {
        {"no state from is-active",
         noBus,
         noBus,
         {-1, "Move failed: systemd did not say whether the unit is running"},
         {"is-active"}},
        {"a state systemctl does not know",
         CommandResult{0, "unknown\n", ""},
         std::nullopt,
         {-1, "Move failed: systemd did not say whether the unit is running"},
         {"is-active"}},
        {"the stop fails",
         std::nullopt,
         noBus,
         {-1, "Move failed: systemd did not stop the unit"},
         {"is-active", "stop"}},
    };
    for (const auto& c : cases) {
        RunningUnit x;
        auto& [folders, config, runner, systemd, mover, unit] = x;
        // Enabled by its link, so is-enabled is not asked.
        fs::create_directories(folders.units + "/multi-user.target.wants");
        // The wants link makes the unit enabled, so the first call is is-active and the expected
        // verb lists start there.
        fs::create_symlink(folders.units + "/x.service",
                           folders.units + "/multi-user.target.wants/x.service");
        // The existing responder is copied into the new lambda, which falls back to it. Capturing
        // runner.respond by reference instead would make the lambda call itself.
        auto answer = runner.respond;
        // c is captured by reference. It is an element of the const array, so it outlives the
        // runner of each iteration.
        runner.respond = [&c, answer](const FakeToolRunner::Call& call) {
            const auto& verb = call.arguments.at(0);
            if (verb == "is-active" && c.isActive) {
                return c.isActive;
            }
            if (verb == "stop" && c.stop) {
                return c.stop;
            }
            return answer(call);
        };
        // Made just before the move, so only that move's log lines are captured. It is reset when
        // the iteration ends.
        LevelCapture log;
        EXPECT_EQ(mover.move(unit, unit + ".velmo-disabled"), c.reply) << c.name;
        std::vector<std::string> verbs;
        for (const auto& call : runner.calls()) {
            verbs.push_back(call.arguments.at(0));
        }
        EXPECT_EQ(verbs, c.verbs) << c.name;
        EXPECT_TRUE(fs::exists(unit)) << c.name;
        EXPECT_FALSE(fs::exists(unit + ".velmo-disabled")) << c.name;
        EXPECT_TRUE(fs::is_empty(folders.state)) << c.name;
        EXPECT_TRUE(log.hasError("x.service")) << c.name;
    }
}

// An Enable (or a removal's undo) that systemd does not follow ends as if it had not been asked:
// the file set aside again, its record as it was, so the Enable is offered again, and once asked
// again with systemd answering, the unit that ran runs again.
TEST_F(StartupEntryMoverTest, AReenableThatSystemdDoesNotFollowLeavesTheEntryAsItWas) {
    // Each case makes one systemctl step fail during an Enable. The file must end up set aside
    // again with its record unchanged, and a later retry with systemd working must start the unit.
    struct Case {
        const char* failing;
        std::string aside;
        HelperReply reply;
        std::vector<std::string> actions; // of the Enable that failed
    };
    // Worked trace for "start": reload after the rename back, is-enabled, start fails, is-active
    // to see what happened, then a reload once the file is set aside again. A failed daemon-reload
    // ends sooner, after one is-active.
    const Case cases[] = {
        {"daemon-reload",
         ".velmo-disabled",
         {-1, "Move failed: systemd did not reload its units; the entry stays paused"},
         {"daemon-reload", "is-active x.service"}},
        {"start",
         ".velmo-disabled",
         {-1, "Move failed: systemd did not start the unit; the entry stays paused"},
         {"daemon-reload", "is-enabled x.service", "start x.service", "is-active x.service",
          "daemon-reload"}},
        {"is-enabled",
         ".velmo-disabled",
         {-1, "Move failed: systemd did not say whether the unit is enabled; the entry stays "
              "paused"},
         {"daemon-reload", "is-enabled x.service", "is-active x.service", "daemon-reload"}},
        {"daemon-reload",
         ".velmo-removed",
         {-1, "Move failed: systemd did not reload its units; the entry stays removed"},
         {"daemon-reload", "is-active x.service"}},
    };
    for (const auto& c : cases) {
        const std::string name = std::string(c.failing) + c.aside;
        RunningUnit x;
        auto& [folders, config, runner, systemd, mover, unit] = x;
        const std::string aside = unit + c.aside;
        ASSERT_EQ(mover.move(unit, aside), (HelperReply{0, "Moved"}));
        const std::string record = folders.state + "/x.service" + c.aside + ".state";
        // The pause recorded "active" under the name of the file set aside, whichever suffix that
        // is.
        ASSERT_EQ(test::stateLinesOf(velmo::test::readAll(record)), "active\n");
        auto answer = runner.respond;
        bool failing = true;
        // failing is captured by reference, so clearing it below makes the same responder stop
        // failing for the retry.
        runner.respond = [&c, &failing, answer](const FakeToolRunner::Call& call) {
            if (failing && call.arguments.at(0) == c.failing) {
                return std::optional<CommandResult>(CommandResult{1, "", "Failed\n"});
            }
            return answer(call);
        };
        // Calls from the pause are skipped, so verbs holds only the calls made by the failed
        // Enable.
        const auto before = runner.calls().size();
        LevelCapture log;
        EXPECT_EQ(mover.move(aside, unit), c.reply) << name;
        std::vector<std::string> verbs;
        const auto calls = runner.calls();
        for (std::size_t i = before; i < calls.size(); ++i) {
            const auto& arguments = calls[i].arguments;
            verbs.push_back(arguments.at(0) +
                            (arguments.size() > 1 ? " " + arguments.back() : std::string()));
        }
        EXPECT_EQ(verbs, c.actions) << name;
        // A failed is-enabled is logged as a missing enablement, not as a failed systemctl call,
        // so either message is accepted.
        EXPECT_TRUE(log.hasError(std::string("systemctl ") + c.failing) ||
                    log.hasError("systemd gave no enablement for x.service"))
            << name;
        EXPECT_FALSE(fs::exists(unit)) << name;
        EXPECT_EQ(velmo::test::readAll(aside), "[Service]") << name;
        EXPECT_EQ(test::stateLinesOf(velmo::test::readAll(record)), "active\n") << name;

        // The retry succeeds. The unit is active again and its record has been used up.
        failing = false;
        EXPECT_EQ(mover.move(aside, unit), (HelperReply{0, "Moved"})) << name;
        EXPECT_EQ(systemd.active("x.service"), "active") << name;
        EXPECT_TRUE(fs::is_empty(folders.state)) << name;
    }
}

// Two files of one unit name, each set aside with its own record. Each record follows its file, so
// each comes back in the state it was in.
TEST_F(StartupEntryMoverTest, ARecordBelongsToTheFileSetAsideNotToTheUnitsName) {
    // Paused while stopped...
    folders_.dir.write("system/dup.service", "[Service]\n# old");
    systemd_.set("dup.service", {"enabled", "inactive"});
    EXPECT_EQ(move(u("dup.service"), u("dup.service.velmo-disabled")), (HelperReply{0, "Moved"}));
    // ...then a new unit of that name appears, runs, and is removed.
    folders_.dir.write("system/dup.service", "[Service]\n# new");
    systemd_.set("dup.service", {"enabled", "active"});
    EXPECT_EQ(move(u("dup.service"), u("dup.service.velmo-removed")), (HelperReply{0, "Moved"}));
    // The old one comes back as it was: stopped.
    EXPECT_EQ(move(u("dup.service.velmo-disabled"), u("dup.service")), (HelperReply{0, "Moved"}));
    // Trace: the old unit's pause stops and reloads even though it was inactive; the new unit's
    // removal stops and reloads; the old unit's return only reloads, because its record says
    // inactive.
    EXPECT_EQ(actions(),
              (std::vector<std::string>{"stop dup.service", "daemon-reload", "stop dup.service",
                                        "daemon-reload", "daemon-reload"}));
    // The removed one still knows it was running, and says so once its name is free again.
    fs::rename(u("dup.service"), u("dup.service.old"));
    // Its record says active, so returning it starts the unit, and with that the last record is
    // gone.
    EXPECT_EQ(move(u("dup.service.velmo-removed"), u("dup.service")), (HelperReply{0, "Moved"}));
    EXPECT_EQ(actions().back(), "start dup.service");
    EXPECT_TRUE(fs::is_empty(folders_.state));
}

// systemd is the authority on where it reads units from: every folder it names but the one the
// daemon moves units in is looked at before a unit is paused.
TEST(OtherUnitFoldersTest, AreEveryFolderSystemdReadsUnitsFrom) {
    // The pipe is closed with pclose through the unique_ptr's deleter. The deleter also runs when
    // an ASSERT or the skip below leaves the test early.
    const std::unique_ptr<FILE, int (*)(FILE*)> tool(
        ::popen("systemd-analyze unit-paths 2>/dev/null", "r"), &::pclose);
    ASSERT_TRUE(tool);
    std::string listed;
    char buf[512];
    while (std::fgets(buf, sizeof buf, tool.get()) != nullptr) {
        listed += buf;
    }
    // No output means no systemd-analyze here, so the test is skipped rather than failed.
    if (listed.empty()) {
        GTEST_SKIP() << "systemd-analyze is not here to ask";
    }
    // The production config must list every folder systemd reads units from.
    const ServiceConfig config = ServiceConfig::production();
    std::istringstream lines(listed);
    std::string folder;
    int checked = 0;
    while (std::getline(lines, folder)) {
        // The one folder left out, because it is the folder the daemon moves units in.
        if (folder == "/etc/systemd/system") {
            continue;
        }
        ++checked;
        EXPECT_NE(std::find(config.otherUnitFolders.begin(), config.otherUnitFolders.end(), folder),
                  config.otherUnitFolders.end())
            << folder;
    }
    // Fails if every line listed was the skipped folder, so the test cannot pass without checking
    // anything.
    EXPECT_GT(checked, 0);
}

} // namespace
} // namespace velmo::helper
