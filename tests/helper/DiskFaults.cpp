/*
 * Replaces write, fsync, renameat, renameat2 and unlinkat inside the test program. Calls on paths
 * under an armed folder can then fail with ENOSPC or EIO, and renames and unlinks under watched
 * folders are reported to a callback just before they happen. All state lives in one Plan, guarded
 * by its mutex: arm, disarm, watch and unwatch set it from the test, and the replaced calls read
 * it from whichever thread makes them. Each replacement resolves a descriptor or
 * directory-relative name to a full path through /proc/self/fd. It then reaches the kernel with
 * syscall() rather than through the libc wrappers that these definitions replace.
 */
#include "tests/helper/DiskFaults.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace velmo::helper::test::disk {
namespace {

// The interposed calls reach these from any thread of the program.
struct Plan {
    // Guards every field below. It is held only briefly and never while the callback runs, so the
    // callback may itself touch the disk.
    std::mutex mutex;
    Fault fault = Fault::none;
    std::string folder;
    // The number of qualifying calls let through before faults start. `seen` counts qualifying
    // calls since arm(), and `failed` counts the faults made.
    int allowed = 0;
    int seen = 0;
    int failed = 0;
    // Canonical folder paths, compared against the full paths that the calls resolve to.
    std::vector<std::string> watched;
    std::function<void(const std::string&)> before;
};

// A function-local static is built on first use, so a replaced call reaching it early still finds
// a constructed Plan.
Plan& plan() {
    static Plan p;
    return p;
}

std::string pathOfFd(int fd) {
    char path[PATH_MAX] = {};
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    // readlink does not add a terminator. The length it returns bounds the string, and a failure
    // or a closed fd gives an empty path.
    const ssize_t n = ::readlink(link.c_str(), path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

std::string pathAt(int dirFd, const char* name) {
    // An absolute name ignores dirFd, as the *at calls do. A relative one is joined to the
    // directory's own path.
    if (name != nullptr && name[0] == '/') {
        return name;
    }
    return pathOfFd(dirFd) + "/" + (name == nullptr ? "" : name);
}

bool under(const std::string& path, const std::string& folder) {
    // Matches whole path components: folder "/a/b" covers "/a/b" and "/a/b/c" but not "/a/bc". An
    // empty folder covers nothing.
    return !folder.empty() && (path == folder || path.starts_with(folder + "/"));
}

// Whether the call on `path` fails, and with what: counts it when it is of the armed kind.
int faultFor(const std::string& path, bool isWrite) {
    Plan& p = plan();
    std::lock_guard lock(p.mutex);
    // Fault::full only hits writes. Fault::ioError hits writes, fsyncs and renames alike.
    if (p.fault == Fault::none || !under(path, p.folder) || (p.fault == Fault::full && !isWrite)) {
        return 0;
    }
    // Post-increment: with allowed = 2, calls 0 and 1 pass and call 2 fails. Under ioError, one
    // failure turns later calls back into passes; under full, every later write keeps failing.
    if (p.seen++ < p.allowed || (p.fault == Fault::ioError && p.failed > 0)) {
        return 0;
    }
    ++p.failed;
    return p.fault == Fault::full ? ENOSPC : EIO;
}

bool armed() {
    Plan& p = plan();
    std::lock_guard lock(p.mutex);
    return p.fault != Fault::none;
}

int faultForFd(int fd, bool isWrite) {
    // The cheap check comes first, so an unarmed write skips the readlink.
    return armed() ? faultFor(pathOfFd(fd), isWrite) : 0;
}

void tell(const std::string& change, const std::string& path, const std::string& other = {}) {
    // The callback is copied under the lock and run after it is released. A callback that writes
    // or renames re-enters faultFor and would otherwise block on the same non-recursive mutex.
    std::function<void(const std::string&)> before;
    {
        Plan& p = plan();
        std::lock_guard lock(p.mutex);
        for (const auto& folder : p.watched) {
            if (under(path, folder) || under(other, folder)) {
                before = p.before;
            }
        }
    }
    if (before) {
        before(change + " " + path + (other.empty() ? "" : " " + other));
    }
}

bool exists(const std::string& path) {
    struct stat st {};
    // lstat does not follow a final symlink, so a dangling link still counts as present.
    return ::lstat(path.c_str(), &st) == 0;
}

int failWith(int error) {
    errno = error;
    return -1;
}

int renamed(int oldDir, const char* oldName, int newDir, const char* newName, unsigned flags) {
    const std::string from = pathAt(oldDir, oldName);
    const std::string to = pathAt(newDir, newName);
    // Only the destination is checked for a fault. A rename failed here is never told, since the
    // failure comes before tell.
    if (const int error = faultFor(to, false)) {
        return failWith(error);
    }
    if (exists(from)) {
        tell((flags & RENAME_EXCHANGE) != 0 ? "exchange" : "rename", from, to);
    }
    return static_cast<int>(::syscall(SYS_renameat2, oldDir, oldName, newDir, newName, flags));
}

} // namespace

// std::filesystem::canonical throws if `folder` does not exist. Counts restart, so `allowed`
// counts from this call on.
void arm(Fault fault, const std::string& folder, int allowed) {
    Plan& p = plan();
    std::lock_guard lock(p.mutex);
    p.fault = fault;
    p.folder = std::filesystem::canonical(folder).string();
    p.allowed = allowed;
    p.seen = 0;
    p.failed = 0;
}

void disarm() {
    Plan& p = plan();
    std::lock_guard lock(p.mutex);
    // Only the kind is reset, so faultsMade() still reports the finished run.
    p.fault = Fault::none;
}

int faultsMade() {
    Plan& p = plan();
    std::lock_guard lock(p.mutex);
    return p.failed;
}

void watch(const std::vector<std::string>& folders,
           std::function<void(const std::string&)> before) {
    Plan& p = plan();
    std::lock_guard lock(p.mutex);
    // Each call replaces the previous watch list rather than adding to it.
    p.watched.clear();
    for (const auto& folder : folders) {
        p.watched.push_back(std::filesystem::canonical(folder).string());
    }
    p.before = std::move(before);
}

void unwatch() {
    Plan& p = plan();
    std::lock_guard lock(p.mutex);
    p.watched.clear();
    p.before = {};
}

} // namespace velmo::helper::test::disk

namespace disk = velmo::helper::test::disk;

extern "C" ssize_t write(int fd, const void* buf, size_t count) {
    if (const int error = disk::faultForFd(fd, true)) {
        return disk::failWith(error);
    }
    return ::syscall(SYS_write, fd, buf, count);
}

// fsync is passed as not a write, so a full folder still lets syncs succeed.
extern "C" int fsync(int fd) {
    if (const int error = disk::faultForFd(fd, false)) {
        return disk::failWith(error);
    }
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

extern "C" int renameat(int oldDir, const char* oldName, int newDir, const char* newName) {
    return disk::renamed(oldDir, oldName, newDir, newName, 0);
}

extern "C" int renameat2(int oldDir, const char* oldName, int newDir, const char* newName,
                         unsigned flags) {
    return disk::renamed(oldDir, oldName, newDir, newName, flags);
}

extern "C" int unlinkat(int dirFd, const char* name, int flags) {
    // A record's temporary file left by a save cut short is no change of anyone's.
    if (const std::string path = disk::pathAt(dirFd, name);
        disk::exists(path) && !path.ends_with(".new")) {
        disk::tell("unlink", path);
    }
    return static_cast<int>(::syscall(SYS_unlinkat, dirFd, name, flags));
}
