#include "startup/EntryRenames.h"

#include "runtime/UniqueFd.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmo::startup {
namespace {

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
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

} // namespace

RenameOutcome renameEntry(const std::string& from, const std::string& to, bool mayReplaceBackup) {
    struct stat source {};
    if (::lstat(from.c_str(), &source) != 0) {
        return errno == ENOENT ? RenameOutcome::sourceMissing : RenameOutcome::failed;
    }
    if (S_ISDIR(source.st_mode)) {
        return RenameOutcome::refused;
    }
    // Our own old backup has the entry's kind: a file, or a link for an entry the user linked.
    struct stat dest {};
    if (::lstat(to.c_str(), &dest) == 0 &&
        (!mayReplaceBackup ||
         !(S_ISREG(dest.st_mode) || (S_ISLNK(dest.st_mode) && S_ISLNK(source.st_mode))))) {
        return RenameOutcome::refused;
    }
    const int rc =
        mayReplaceBackup ? ::rename(from.c_str(), to.c_str()) : renameNoReplace(from, to);
    if (rc != 0) {
        return errno == EEXIST ? RenameOutcome::refused : RenameOutcome::failed;
    }
    const runtime::UniqueFd folder(
        ::open(folderOf(to).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder) {
        ::fsync(folder.get());
    }
    return RenameOutcome::moved;
}

void deleteBackup(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
        ::unlink(path.c_str());
    }
}

} // namespace velmo::startup
