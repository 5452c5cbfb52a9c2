#include "startup/EntryRenames.h"

#include "protocol/Constants.h"
#include "protocol/OlderCopies.h"
#include "protocol/StartupMoveRules.h"
#include "runtime/EntryContent.h"
#include "runtime/UniqueFd.h"
#include "startup/EntryFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace velmo::startup {
namespace {

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    return std::string(fileNameOf(path));
}

// Older copy `number` of the entry NAME, beside a copy of it.
std::string oldCopyPathOf(const std::string& copy, int number) {
    return folderOf(copy) + "/" + protocol::oldCopyNameOf(fileNameOf(entryPathOf(copy)), number);
}

RenameResult notMoved(RenameOutcome outcome, std::string reason) {
    return {outcome, std::move(reason)};
}

bool isSameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A rename between two links of one file changes nothing and still succeeds: the entry would stay
// under its old name while the move said it was done.
RenameResult namesOfOneFile(const std::string& from, const std::string& to) {
    return notMoved(RenameOutcome::refused,
                    nameOf(from) + " and " + nameOf(to) + " are two names of one file");
}

RenameResult systemError(const std::string& what, int error) {
    return notMoved(error == EEXIST ? RenameOutcome::refused : RenameOutcome::failed,
                    what + ": " + std::strerror(error));
}

// Without replacing: renameat2's flag where the file system has it, else a hard link (which
// never replaces either) and the old name's removal.
int renameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return -1;
    }
    if (::link(from.c_str(), to.c_str()) != 0) {
        return -1;
    }
    return ::unlink(from.c_str());
}

// What lies under the older-copy path `path`, beside the copy in the way `inTheWay`: the name
// itself, never what a link there names.
protocol::KeptName lookAtOlderCopy(const std::string& path, const std::string& inTheWay,
                                   int& error) {
    struct stat kept {};
    if (::lstat(path.c_str(), &kept) != 0) {
        error = errno;
        return error == ENOENT ? protocol::KeptName::free : protocol::KeptName::unreadable;
    }
    return runtime::sameEntry(AT_FDCWD, path, inTheWay) ? protocol::KeptName::sameContent
                                                        : protocol::KeptName::otherContent;
}

// Makes way for `from` at `to`, where a copy lies: by deciding it may be replaced (true), by
// keeping it under an older-copy name of its own (`to` is then free, and `keptAs` says where it
// went), or not at all (a refusal).
std::optional<RenameResult> makeWay(const std::string& from, const std::string& to, bool& replace,
                                    std::string& keptAs) {
    const std::string folder = folderOf(to);
    const std::string entry = nameOf(entryPathOf(to));
    int error = 0;
    const auto kept = protocol::findOlderCopies(entry, [&](const std::string& name) {
        return lookAtOlderCopy(folder + "/" + name, to, error);
    });
    if (kept.unreadable) {
        return systemError(*kept.unreadable, error);
    }
    const auto full = [&] {
        return notMoved(RenameOutcome::refused, nameOf(to) + " cannot be kept aside: " +
                                                    protocol::olderCopiesFull(entry, folder));
    };
    switch (protocol::planForCopyInTheWay(runtime::sameEntry(AT_FDCWD, from, to), kept)) {
    case protocol::CopyInTheWay::none:
    case protocol::CopyInTheWay::replaceSame:
        replace = true;
        return std::nullopt;
    case protocol::CopyInTheWay::setOlderAside:
        break;
    case protocol::CopyInTheWay::refuse:
        return full();
    }
    // A name taken since it was looked at passes to the next.
    const auto moved = protocol::keepAsOlderCopy(entry, [&](const std::string& name) {
        return renameNoReplace(to, folder + "/" + name) == 0 ? 0 : errno;
    });
    if (moved.name.empty()) {
        return moved.error == EEXIST ? full()
                                     : systemError("keeping " + nameOf(to) + " aside", moved.error);
    }
    keptAs = folder + "/" + moved.name;
    return std::nullopt;
}

} // namespace

std::string entryPathOf(const std::string& path) {
    std::string out = path;
    for (const auto suffix : {protocol::kRemovedSuffix, protocol::kDisabledSuffix}) {
        if (out.ends_with(suffix)) {
            out.resize(out.size() - suffix.size());
        }
    }
    return out;
}

RenameResult renameEntry(const std::string& from, const std::string& to, bool mayReplaceBackup) {
    struct stat source {};
    if (::lstat(from.c_str(), &source) != 0) {
        return errno == ENOENT ? notMoved(RenameOutcome::sourceMissing, {})
                               : systemError(nameOf(from), errno);
    }
    if (S_ISDIR(source.st_mode)) {
        return notMoved(RenameOutcome::refused, nameOf(from) + " is a folder");
    }
    bool replace = false;
    std::string keptAs; // where a copy in the way went
    struct stat dest {};
    if (::lstat(to.c_str(), &dest) == 0) {
        if (isSameFile(source, dest)) {
            return namesOfOneFile(from, to);
        }
        // Only a paused or removed copy may give way, and never to a suffix taken off.
        if (!mayReplaceBackup || !(S_ISREG(dest.st_mode) || S_ISLNK(dest.st_mode))) {
            return notMoved(RenameOutcome::refused, nameOf(to) + " is in the way");
        }
        if (auto refusal = makeWay(from, to, replace, keptAs)) {
            return *refusal;
        }
    } else if (errno != ENOENT) {
        return systemError(nameOf(to), errno);
    }
    const int rc = replace ? ::rename(from.c_str(), to.c_str()) : renameNoReplace(from, to);
    if (rc != 0) {
        const int error = errno;
        if (!keptAs.empty()) {
            // The older copy goes back where it was, so a move that did not happen changed
            // nothing.
            renameNoReplace(keptAs, to);
        }
        return systemError(nameOf(from) + " to " + nameOf(to), error);
    }
    // Linked under the new name since it was looked at: the rename over it did nothing.
    struct stat left {};
    if (replace && ::lstat(from.c_str(), &left) == 0 && ::lstat(to.c_str(), &dest) == 0 &&
        isSameFile(left, dest)) {
        return namesOfOneFile(from, to);
    }
    const runtime::UniqueFd folder(
        ::open(folderOf(to).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder) {
        ::fsync(folder.get());
    }
    return {};
}

std::string pausedPathOf(const std::string& enabledPath) {
    std::string name;
    name.reserve(enabledPath.size() + protocol::kDisabledSuffix.size());
    return name.append(enabledPath).append(protocol::kDisabledSuffix);
}

// Appended to a copy: GCC 12 at -O3 takes `path + std::string(suffix)`, which inserts the path in
// front of the suffix's own buffer, for an overlapping copy.
std::string removedPathOf(const std::string& path) {
    std::string name;
    name.reserve(path.size() + protocol::kRemovedSuffix.size());
    return name.append(path).append(protocol::kRemovedSuffix);
}

std::optional<FileId> fileIdOf(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        return std::nullopt;
    }
    return FileId{st.st_dev, st.st_ino};
}

bool landedAnyway(const std::string& to, bool enabling, bool triedBefore) {
    return (enabling || triedBefore) && fileIdOf(to).has_value();
}

namespace {

// Moves `from` aside to `to`; `id` is then the file that went.
RenameResult moveAside(const std::string& from, const std::string& to, FileId& id) {
    id = fileIdOf(from).value_or(FileId{});
    return renameEntry(from, to, true);
}

// The removed name where `id` lies as its removal left it, or the older-copy name a later removal
// kept it under in its place.
std::optional<std::string> whereAside(const std::string& removed, FileId id) {
    if (fileIdOf(removed) == id) {
        return removed;
    }
    for (int number = 1; number <= protocol::kMaxOlderCopies; ++number) {
        std::string path = oldCopyPathOf(removed, number);
        if (fileIdOf(path) == id) {
            return path;
        }
    }
    return std::nullopt;
}

// Taking `id` back from its removed name, which may hold another file by now, or none.
RenameResult moveBack(const std::string& removed, FileId id, const std::string& to,
                      bool mayReplaceBackup) {
    if (fileIdOf(removed) != id) {
        return notMoved(RenameOutcome::refused,
                        nameOf(removed) + " is no longer the file its removal set aside");
    }
    return renameEntry(removed, to, mayReplaceBackup);
}

} // namespace

Removal removeEntry(const std::string& enabledPath, bool paused) {
    Removal removal;
    const std::string copy = pausedPathOf(enabledPath);
    struct stat st {};
    if (paused || ::lstat(copy.c_str(), &st) != 0) {
        removal.result = moveAside(paused ? copy : enabledPath, removedPathOf(enabledPath),
                                   removal.aside.entryFile);
        removal.aside.entry = removal.result.outcome == RenameOutcome::moved;
        return removal;
    }
    // The copy first: should the entry then stay, the copy comes back, and a crash in between
    // leaves the entry as it was seen (its paused copy never showed beside it).
    auto copyAside = moveAside(copy, removedPathOf(copy), removal.aside.copyFile);
    if (!copyAside.done()) {
        return {std::move(copyAside), {}};
    }
    bool copyMoved = copyAside.outcome == RenameOutcome::moved;
    auto entryAside = moveAside(enabledPath, removedPathOf(enabledPath), removal.aside.entryFile);
    if (!entryAside.done() && copyMoved) {
        copyMoved = renameEntry(removedPathOf(copy), copy, false).outcome != RenameOutcome::moved;
    }
    removal.aside.entry = entryAside.outcome == RenameOutcome::moved;
    removal.aside.pausedCopy = copyMoved;
    removal.result = std::move(entryAside);
    return removal;
}

RenameResult restoreEntry(const std::string& enabledPath, bool paused, SetAside aside) {
    RenameResult back{RenameOutcome::sourceMissing, {}};
    if (aside.entry) {
        back = moveBack(removedPathOf(enabledPath), aside.entryFile,
                        paused ? pausedPathOf(enabledPath) : enabledPath, paused);
        if (back.outcome != RenameOutcome::moved) {
            return back; // what stays aside stays together
        }
    }
    if (aside.pausedCopy) {
        const std::string copy = pausedPathOf(enabledPath);
        auto copyBack = moveBack(removedPathOf(copy), aside.copyFile, copy, true);
        if (!aside.entry) {
            return copyBack;
        }
    }
    return back;
}

void deleteRemoved(const std::string& enabledPath, SetAside aside) {
    const auto deleteOwn = [](const std::string& removed, FileId id) {
        if (const auto path = whereAside(removed, id)) {
            deleteBackup(*path);
        }
    };
    if (aside.entry) {
        deleteOwn(removedPathOf(enabledPath), aside.entryFile);
    }
    if (aside.pausedCopy) {
        deleteOwn(removedPathOf(pausedPathOf(enabledPath)), aside.copyFile);
    }
}

void deleteBackup(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
        ::unlink(path.c_str());
    }
}

} // namespace velmo::startup
