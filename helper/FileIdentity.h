#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace velmo::helper {

// One file, whichever of its names it lies under: a rename keeps it, a file written anew under
// the same name is another. The inode number alone does not tell them apart, as a filesystem
// hands a deleted file's number to the next file it makes; the birth time does, where the
// filesystem keeps one (ext4, xfs, btrfs and tmpfs do).
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    // Nanoseconds since the epoch; nullopt where the filesystem does not say.
    std::optional<std::int64_t> born;

    bool operator==(const FileIdentity&) const = default;
    // The same device and inode, and the same birth time wherever both know one.
    bool sameFileAs(const FileIdentity& other) const {
        return device == other.device && inode == other.inode &&
               (!born || !other.born || *born == *other.born);
    }
};

// What a move needs to know of one name in a folder.
struct FileFacts {
    FileIdentity identity;
    bool regular = false;
    // The last change of the file's status (a rename, chmod or write), in nanoseconds since the
    // epoch.
    std::int64_t changedAt = 0;
};

// The file under `name` in the folder `dirFd`, not following a link; nullopt when nothing lies
// there or it cannot be looked at (errno says which).
std::optional<FileFacts> factsOf(int dirFd, const std::string& name);

// "device 2049 inode 1234 born 1700000000.000000001", as the log names a file.
std::string describeFile(const FileIdentity& file);

} // namespace velmo::helper
