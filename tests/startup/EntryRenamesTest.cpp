#include "startup/EntryRenames.h"
#include "protocol/Constants.h"
#include "protocol/OlderCopies.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace velmo::startup::test {
namespace {

namespace fs = std::filesystem;
using velmo::test::TempDir;

// What lies under a name: the bytes of a file, "-> target" for a link, "/" for a folder.
using Folder = std::map<std::string, std::string>;

void lay(const TempDir& dir, const Folder& files) {
    for (const auto& [name, what] : files) {
        const std::string path = dir.file(name);
        if (what == "/") {
            fs::create_directories(path);
        } else if (what.starts_with("-> ")) {
            fs::create_symlink(what.substr(3), path);
        } else {
            std::ofstream(path, std::ios::binary) << what;
        }
    }
}

Folder read(const TempDir& dir) {
    Folder out;
    for (const auto& e : fs::directory_iterator(dir.path())) {
        const std::string name = e.path().filename().string();
        if (e.is_symlink()) {
            out[name] = "-> " + fs::read_symlink(e.path()).string();
        } else if (e.is_directory()) {
            out[name] = "/";
        } else {
            out[name] = velmo::test::readAll(e.path().string());
        }
    }
    return out;
}

// A pause (x.desktop to x.desktop.velmo-disabled) over whatever lies under the paused name: a
// copy of the same content (bytes, or a link's target), or of content an older copy keeps, is
// replaced; a different one is kept first under the first older-copy name free, x.desktop.velmo-old
// then x.desktop.velmo-old.2 ..., none of them ever replaced; nothing is ever written over.
TEST(EntryRenames, NoCopyIsWrittenOver) {
    const std::string big(20000, 'a');
    const std::string bigLate = std::string(15000, 'a') + 'b' + std::string(4999, 'a');
    struct Case {
        const char* name;
        Folder before; // beside x.desktop
        std::string entry;
        RenameOutcome outcome;
        Folder after; // the whole folder
    };
    const std::string p = "x.desktop.velmo-disabled";
    const std::string o = "x.desktop.velmo-old";
    const std::string o2 = "x.desktop.velmo-old.2";
    const std::string o3 = "x.desktop.velmo-old.3";
    const Case cases[] = {
        {"nothing in the way", {}, "cur", RenameOutcome::moved, {{p, "cur"}}},
        {"the same bytes", {{p, "cur"}}, "cur", RenameOutcome::moved, {{p, "cur"}}},
        {"other bytes of one size",
         {{p, "cus"}},
         "cur",
         RenameOutcome::moved,
         {{p, "cur"}, {o, "cus"}}},
        {"a long file the same", {{p, big}}, big, RenameOutcome::moved, {{p, big}}},
        {"a long file differing late",
         {{p, bigLate}},
         big,
         RenameOutcome::moved,
         {{p, big}, {o, bigLate}}},
        {"an older copy already kept",
         {{p, "older"}, {o, "older"}},
         "cur",
         RenameOutcome::moved,
         {{p, "cur"}, {o, "older"}}},
        {"another older copy kept",
         {{p, "older"}, {o, "oldest"}},
         "cur",
         RenameOutcome::moved,
         {{p, "cur"}, {o, "oldest"}, {o2, "older"}}},
        {"several older copies kept",
         {{p, "older"}, {o, "oldest"}, {o2, "old"}},
         "cur",
         RenameOutcome::moved,
         {{p, "cur"}, {o, "oldest"}, {o2, "old"}, {o3, "older"}}},
        {"an older copy kept already under a later number",
         {{p, "older"}, {o, "oldest"}, {o3, "older"}},
         "cur",
         RenameOutcome::moved,
         {{p, "cur"}, {o, "oldest"}, {o3, "older"}}},
        {"the first older copy deleted since",
         {{p, "older"}, {o2, "oldest"}},
         "cur",
         RenameOutcome::moved,
         {{p, "cur"}, {o, "older"}, {o2, "oldest"}}},
        {"a folder kept",
         {{p, "older"}, {o, "/"}},
         "cur",
         RenameOutcome::moved,
         {{p, "cur"}, {o, "/"}, {o2, "older"}}},
        {"a link kept",
         {{p, "older"}, {o, "-> /opt/older"}},
         "cur",
         RenameOutcome::moved,
         {{p, "cur"}, {o, "-> /opt/older"}, {o2, "older"}}},
        {"a folder in the way",
         {{p, "/"}},
         "cur",
         RenameOutcome::refused,
         {{"x.desktop", "cur"}, {p, "/"}}},
        // A linked entry's paused copy is the link: only its target is compared.
        {"a link to the same file",
         {{p, "-> /opt/a"}},
         "-> /opt/a",
         RenameOutcome::moved,
         {{p, "-> /opt/a"}}},
        {"a link to another file",
         {{p, "-> /opt/b"}},
         "-> /opt/a",
         RenameOutcome::moved,
         {{p, "-> /opt/a"}, {o, "-> /opt/b"}}},
        {"a link in the way of a file",
         {{p, "-> /opt/a"}},
         "cur",
         RenameOutcome::moved,
         {{p, "cur"}, {o, "-> /opt/a"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        Folder before = c.before;
        before["x.desktop"] = c.entry;
        lay(dir, before);
        const auto result = renameEntry(dir.file("x.desktop"), dir.file(p), true);
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.reason.empty(), c.outcome == RenameOutcome::moved) << result.reason;
        EXPECT_EQ(read(dir), c.after);
    }
}

// With every older-copy name taken (by copies, folders or links alike), nothing moves and the
// reason names the folder and the copies to clean up; with one deleted, the pause goes through.
TEST(EntryRenames, WithEveryOlderCopyNameTakenNothingMovesAndTheReasonSaysWhy) {
    const std::string p = "x.desktop.velmo-disabled";
    TempDir dir;
    Folder before{{"x.desktop", "cur"}, {p, "older"}};
    for (int number = 1; number <= protocol::kMaxOlderCopies; ++number) {
        before[protocol::oldCopyNameOf("x.desktop", number)] =
            number == 2   ? "/"
            : number == 3 ? "-> /opt/a"
                          : "kept " + std::to_string(number);
    }
    lay(dir, before);
    const auto result = renameEntry(dir.file("x.desktop"), dir.file(p), true);
    EXPECT_EQ(result.outcome, RenameOutcome::refused);
    EXPECT_EQ(result.reason, p + " cannot be kept aside: " + dir.path() +
                                 " already keeps 99 older copies of x.desktop (x.desktop.velmo-old "
                                 "to x.desktop.velmo-old.99): delete those no longer needed, then "
                                 "try again");
    EXPECT_EQ(read(dir), before);

    fs::remove(dir.file("x.desktop.velmo-old.98"));
    EXPECT_EQ(renameEntry(dir.file("x.desktop"), dir.file(p), true).outcome, RenameOutcome::moved);
    EXPECT_EQ(velmo::test::readAll(dir.file("x.desktop.velmo-old.98")), "older");
}

// A rename between two links of one file succeeds and changes nothing: a move onto another name
// of the entry's own file is refused, naming both, and both names stay.
TEST(EntryRenames, AMoveOntoAnotherNameOfTheSameFileIsRefused) {
    struct Case {
        std::string from;
        std::string to;
        bool mayReplaceBackup;
    };
    const Case cases[] = {
        {"x.desktop", "x.desktop.velmo-disabled", true},
        {"x.desktop.velmo-disabled", "x.desktop.velmo-removed", true},
        {"x.desktop.velmo-disabled", "x.desktop", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from + " -> " + c.to);
        TempDir dir;
        lay(dir, {{c.from, "entry"}});
        fs::create_hard_link(dir.file(c.from), dir.file(c.to));
        const auto result = renameEntry(dir.file(c.from), dir.file(c.to), c.mayReplaceBackup);
        EXPECT_EQ(result.outcome, RenameOutcome::refused);
        EXPECT_EQ(result.reason, c.from + " and " + c.to + " are two names of one file");
        EXPECT_FALSE(result.done());
        EXPECT_EQ(read(dir), (Folder{{c.from, "entry"}, {c.to, "entry"}}));
    }
}

// Swapping or taking off a suffix follows the same rule; taking one off never replaces anything,
// and the older copy is the entry's, whatever suffix its copies carry.
TEST(EntryRenames, SuffixesTakenOffOrSwapped) {
    TempDir dir;
    lay(dir, {{"x.desktop", "new"},
              {"x.desktop.velmo-disabled", "paused"},
              {"x.desktop.velmo-removed", "removed"}});
    EXPECT_EQ(
        renameEntry(dir.file("x.desktop.velmo-disabled"), dir.file("x.desktop"), false).outcome,
        RenameOutcome::refused);
    const auto swap = renameEntry(dir.file("x.desktop.velmo-disabled"),
                                  dir.file("x.desktop.velmo-removed"), true);
    EXPECT_EQ(swap.outcome, RenameOutcome::moved);
    EXPECT_EQ(read(dir), (Folder{{"x.desktop", "new"},
                                 {"x.desktop.velmo-removed", "paused"},
                                 {"x.desktop.velmo-old", "removed"}}));
    EXPECT_EQ(
        renameEntry(dir.file("x.desktop.velmo-disabled"), dir.file("x.desktop"), false).outcome,
        RenameOutcome::sourceMissing);
    EXPECT_EQ(entryPathOf("/a/x.desktop.velmo-disabled.velmo-removed"), "/a/x.desktop");
    EXPECT_EQ(entryPathOf("/a/x.service.velmo-removed"), "/a/x.service");
}

// A removal brings back on its undo, and deletes on its commit, only what it moved aside itself:
// an older removal's backup left under either removed name is kept, as NAME.velmo-old where this
// removal needs the name, and never comes back as a copy that was not there before.
TEST(EntryRenames, ARemovalActsOnlyOnWhatItMovedAside) {
    const std::string e = "x.desktop";
    const std::string p = "x.desktop.velmo-disabled";
    const std::string r = "x.desktop.velmo-removed";
    const std::string pr = "x.desktop.velmo-disabled.velmo-removed";
    const std::string o = "x.desktop.velmo-old";
    struct Case {
        const char* name;
        bool paused; // the entry lies under its paused name
        Folder before;
        SetAside aside;
        Folder removed;
        Folder undone;
        Folder committed;
    };
    const Case cases[] = {
        {"an older copy's backup, no paused copy",
         false,
         {{e, "cur"}, {pr, "older"}},
         {true, false},
         {{r, "cur"}, {pr, "older"}},
         {{e, "cur"}, {pr, "older"}},
         {{pr, "older"}}},
        {"a paused copy over an older backup of its own",
         false,
         {{e, "cur"}, {p, "stale"}, {pr, "older"}},
         {true, true},
         {{r, "cur"}, {pr, "stale"}, {o, "older"}},
         {{e, "cur"}, {p, "stale"}, {o, "older"}},
         {{o, "older"}}},
        {"an older backup of the entry",
         false,
         {{e, "cur"}, {r, "older"}},
         {true, false},
         {{r, "cur"}, {o, "older"}},
         {{e, "cur"}, {o, "older"}},
         {{o, "older"}}},
        {"a paused entry beside an older copy's backup",
         true,
         {{p, "cur"}, {pr, "older"}},
         {true, false},
         {{r, "cur"}, {pr, "older"}},
         {{p, "cur"}, {pr, "older"}},
         {{pr, "older"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir undoDir;
        TempDir commitDir;
        SetAside undone;
        SetAside committed;
        for (const TempDir* dir : {&undoDir, &commitDir}) {
            lay(*dir, c.before);
            const auto removal = removeEntry(dir->file(e), c.paused);
            EXPECT_EQ(removal.result.outcome, RenameOutcome::moved) << removal.result.reason;
            EXPECT_EQ(removal.aside.entry, c.aside.entry);
            EXPECT_EQ(removal.aside.pausedCopy, c.aside.pausedCopy);
            EXPECT_EQ(read(*dir), c.removed);
            (dir == &undoDir ? undone : committed) = removal.aside;
        }
        EXPECT_EQ(restoreEntry(undoDir.file(e), c.paused, undone).outcome, RenameOutcome::moved);
        EXPECT_EQ(read(undoDir), c.undone);
        deleteRemoved(commitDir.file(e), committed);
        EXPECT_EQ(read(commitDir), c.committed);
    }
}

// Another removal (one without an undo, as "Remove all leftovers" makes them) that moves another
// file under a removed name since keeps the earlier removal's file as NAME.velmo-old: the earlier
// removal's commit deletes its own file there and keeps the other; its undo brings back nothing
// that is not its own, and says so.
TEST(EntryRenames, ARemovalKnowsItsFileWhereverALaterRemovalKeptIt) {
    const std::string e = "x.desktop";
    TempDir dir;
    lay(dir, {{e, "first"}});
    const auto first = removeEntry(dir.file(e), false);
    ASSERT_EQ(first.result.outcome, RenameOutcome::moved);
    lay(dir, {{"x.desktop.velmo-disabled", "second"}});
    ASSERT_EQ(removeEntry(dir.file(e), true).result.outcome, RenameOutcome::moved);
    const Folder later{{"x.desktop.velmo-removed", "second"}, {"x.desktop.velmo-old", "first"}};
    ASSERT_EQ(read(dir), later);

    const auto undo = restoreEntry(dir.file(e), false, first.aside);
    EXPECT_EQ(undo.outcome, RenameOutcome::refused);
    EXPECT_NE(undo.reason.find("x.desktop.velmo-removed"), std::string::npos) << undo.reason;
    EXPECT_EQ(read(dir), later);

    deleteRemoved(dir.file(e), first.aside);
    EXPECT_EQ(read(dir), (Folder{{"x.desktop.velmo-removed", "second"}}));

    // Kept under a later number, past older copies of other files, it is still the removal's own.
    lay(dir, {{e, "third"}, {"x.desktop.velmo-old", "another's"}});
    const auto third = removeEntry(dir.file(e), false);
    ASSERT_EQ(third.result.outcome, RenameOutcome::moved);
    EXPECT_EQ(read(dir), (Folder{{"x.desktop.velmo-removed", "third"},
                                 {"x.desktop.velmo-old", "another's"},
                                 {"x.desktop.velmo-old.2", "second"}}));
    lay(dir, {{e, "fourth"}});
    ASSERT_EQ(removeEntry(dir.file(e), false).result.outcome, RenameOutcome::moved);
    deleteRemoved(dir.file(e), third.aside);
    EXPECT_EQ(read(dir), (Folder{{"x.desktop.velmo-removed", "fourth"},
                                 {"x.desktop.velmo-old", "another's"},
                                 {"x.desktop.velmo-old.2", "second"}}));
}

} // namespace
} // namespace velmo::startup::test
