#pragma once

#include <optional>
#include <string>
#include <sys/types.h>

namespace velmo::startup {

// Which file lies under a name (a link itself, never followed): a name can be given to another
// file meanwhile, and only the very file an action moved is its to move back or delete.
struct FileId {
    dev_t device = 0;
    ino_t inode = 0;

    bool operator==(const FileId&) const = default;
};
std::optional<FileId> fileIdOf(const std::string& path);

// Whether a pause or re-enable whose move found nothing under its source name ended where it
// was asked to go all the same. A re-enable did when an entry lies under its enabled name (the
// entry starts, as asked). A pause did only when an earlier try of its own, whose answer was lost,
// may have made the move (`triedBefore`) and a paused copy lies there; else someone else moved
// the entry, and the paused copy under its name (another program's, older) is not the pause's to
// give back on its undo.
bool landedAnyway(const std::string& to, bool enabling, bool triedBefore);

// What became of one local rename.
enum class RenameOutcome {
    moved,
    sourceMissing, // nothing under the old name
    refused,       // a folder, an entry, or a copy the rules never replace is in the way
    failed,        // the system refused the rename
};

struct RenameResult {
    RenameOutcome outcome = RenameOutcome::moved;
    // Why nothing moved, naming the files involved; empty when it moved.
    std::string reason;

    // The entry is where it was asked to go, or was already gone (as the helper counts it).
    bool done() const {
        return outcome == RenameOutcome::moved || outcome == RenameOutcome::sourceMissing;
    }
};

// Renames an entry of the user's own folder under the daemon's rules: the entry (a file, or a
// link the user made) is never a folder, and taking a suffix off never replaces anything. Adding
// or swapping a suffix (`mayReplaceBackup`) may find a paused or removed copy under the new name:
// one with the same content (the same bytes, or for a link the same target), or whose content an
// older copy already keeps, is replaced; a different one is first kept under an older-copy name of
// its own (NAME.velmo-old, NAME.velmo-old.2 ..., never replacing; with every one taken, the move
// is refused, naming what to clean up). No content is lost either way. The folder is synced after
// the rename. Blocking: worker only.
RenameResult renameEntry(const std::string& from, const std::string& to, bool mayReplaceBackup);

// The entry's name without any of our suffixes: "x.desktop" for "x.desktop.velmo-disabled".
std::string entryPathOf(const std::string& path);

// An entry's paused name, and the removed name of an entry or of its paused copy.
std::string pausedPathOf(const std::string& enabledPath);
std::string removedPathOf(const std::string& path);

// What one removal moved aside: its entry, and the paused copy it took along, each known by the
// file it moved. Its undo brings back and its commit deletes these and nothing else: an older
// backup under the same removed name (left when Velmo quit during an earlier removal's undo
// window), or another removal's file moved there since, is not this removal's.
struct SetAside {
    bool entry = false;
    bool pausedCopy = false;
    FileId entryFile{};
    FileId copyFile{};

    bool operator==(const SetAside&) const = default;
};

// A removal's outcome: the entry's own move (or the copy's, when that kept the entry from going),
// and what lies aside because of it.
struct Removal {
    RenameResult result;
    SetAside aside;
};

// Removes an entry of the user's own folder: moves it aside under its removed name, from its
// paused name when `paused`. One under its enabled name takes the paused copy lying beside it
// (which starts nothing, and would otherwise show as an entry of its own once the file is gone)
// along under that copy's own removed name: both go, or neither does. A copy already under either
// removed name is kept as an older copy, as renameEntry keeps one. Blocking: worker only.
Removal removeEntry(const std::string& enabledPath, bool paused);
// Undoes what removeEntry set aside: the entry back under its enabled name (never replacing an
// entry) or its paused name, then the paused copy it took along. The result is the entry's own,
// or the copy's when only the copy lay aside. A removed name that holds another file by now (a
// later removal kept this one's as an older copy) is refused, naming it.
RenameResult restoreEntry(const std::string& enabledPath, bool paused, SetAside aside);
// Deletes what removeEntry set aside, once its undo can no longer come: each file under its
// removed name, or under the older-copy name where a later removal kept it; another file under
// any of these names stays.
void deleteRemoved(const std::string& enabledPath, SetAside aside);

// Deletes a removed entry's backup. Errors (gone, not ours to delete) are ignored.
void deleteBackup(const std::string& path);

} // namespace velmo::startup
