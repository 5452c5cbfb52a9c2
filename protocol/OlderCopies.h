#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velmo::protocol {

// The one rule for older copies, which the daemon applies in the system's folders and the app in
// the user's own. A move that adds or swaps a suffix may find a paused or removed copy under its
// destination name. No content is ever written over, and a new copy of an entry (a package's,
// written while the entry was paused) never stops a pause: a copy whose content is the moved
// file's, or is already kept aside, may be replaced; any other is first kept under a name of its
// own, NAME.velmo-old for the first, then NAME.velmo-old.2, .3 ... up to kMaxOlderCopies, the
// lowest one free. A kept copy is never replaced or renamed, and never read by a scan: it is the
// user's to restore or delete by hand (only the app's own removal, in the user's folder, deletes
// the backup it made wherever a later removal kept it, once its undo can no longer come).

// The name older copy `number` (from 1) of the entry NAME is kept under. Names made from a plain
// entry name stay plain and inside the entry's folder.
std::string oldCopyNameOf(std::string_view entryName, int number = 1);

// The entry an older-copy name belongs to: "x.desktop" for "x.desktop.velmo-old" or
// "x.desktop.velmo-old.12"; none for any other name. Any number counts, so a copy numbered by hand
// is never taken for an entry either.
std::optional<std::string_view> entryOfOldCopy(std::string_view name);
bool isOldCopyName(std::string_view name);

// What lies under one older-copy name, as one side looked (never following a link).
enum class KeptName {
    free,         // nothing
    sameContent,  // a copy with the content of the copy in the way
    otherContent, // anything else: another copy, a folder, a link
    unreadable,   // the look failed: nothing can be decided
};

// What the entry's older-copy names hold.
struct OlderCopies {
    bool holdsCopyInTheWay = false;        // its content is kept already
    std::optional<int> firstFree;          // the lowest number whose name holds nothing
    std::optional<std::string> unreadable; // the name whose look failed; nothing else is known
};

// Looks at the entry's older-copy names from the first on, through `look`, until the copy in the
// way turns out kept, or to the last.
OlderCopies findOlderCopies(std::string_view entryName,
                            const std::function<KeptName(const std::string& name)>& look);

// What a move does about the copy under its destination name. `destinationSame`: absent when
// nothing lies there, else whether its content equals the moved file's.
enum class CopyInTheWay {
    none,          // nothing under the destination name: move
    replaceSame,   // the same content, or already kept as an older copy: move over it
    setOlderAside, // keep it under the first free older-copy name (never replacing), then move
    refuse,        // every older-copy name is taken: change nothing, and say which to clean up
};
CopyInTheWay planForCopyInTheWay(std::optional<bool> destinationSame, const OlderCopies& kept);

// Keeps the copy in the way under the first older-copy name still free when it gets there:
// `keepAs` renames it without replacing and returns 0 or an errno, and a name taken (EEXIST),
// since it was looked at or before, passes to the next number.
struct KeptAs {
    std::string name; // where it went; empty when it did not
    int error = 0;    // the last errno; EEXIST with every name up to the last taken
};
KeptAs keepAsOlderCopy(std::string_view entryName,
                       const std::function<int(const std::string& name)>& keepAs);

// Why a move was refused when every older-copy name of the entry is taken, naming the folder and
// the names to clean up.
std::string olderCopiesFull(std::string_view entryName, std::string_view folder);

} // namespace velmo::protocol
