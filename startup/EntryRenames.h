#pragma once

#include <string>

namespace velmo::startup {

// What became of one local rename.
enum class RenameOutcome {
    moved,
    sourceMissing, // nothing under the old name
    refused,       // a folder, or something the rules never replace, is in the way
    failed,        // the system refused the rename
};

// Renames an entry of the user's own folder under the daemon's rules: the entry (a file, or a
// link the user made) is never a folder; adding or swapping a suffix (`mayReplaceBackup`) may
// replace a regular file at the new name, which can only be our own old backup, and for a linked
// entry a link (its old backup; the file it points to stays); taking a suffix off never replaces
// anything. The folder is synced after the rename. Blocking: worker only.
RenameOutcome renameEntry(const std::string& from, const std::string& to, bool mayReplaceBackup);

// Deletes a removed entry's backup. Errors (gone, not ours to delete) are ignored.
void deleteBackup(const std::string& path);

} // namespace velmo::startup
