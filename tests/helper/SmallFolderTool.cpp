// velmo_test_small_folder SIZE FOLDER [PROGRAM [ARGUMENTS...]]
//
// Runs PROGRAM (by exec, so under this process's id) in a mount namespace of its own where FOLDER
// is a fresh tmpfs of SIZE bytes (mode 0700, this user's), so that a test can give the daemon a
// record folder with room for a page or two, and fill it, without touching any disk the machine
// uses: the mount goes when the namespace's last process does. From outside, the folder is seen
// through /proc/PID/root.
//
// Without PROGRAM it only says whether that can be done here: exit 0, or 125 with the reason on
// stderr (as it does when it cannot before a run).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <unistd.h>

namespace {

constexpr int kCannotIsolate = 125;

std::string failure(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

bool writeFile(const char* path, const std::string& text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
}

// As root a plain mount namespace; otherwise (or where root may not make one, as in a container)
// inside a user namespace mapping this user and group to themselves.
std::optional<std::string> enterNamespace() {
    if (::unshare(CLONE_NEWNS) == 0) {
        return std::nullopt;
    }
    if (errno != EPERM) {
        return failure("cannot make a mount namespace");
    }
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
        return failure("cannot make a user and mount namespace");
    }
    if (!writeFile("/proc/self/setgroups", "deny") ||
        !writeFile("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") ||
        !writeFile("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1")) {
        return failure("cannot map this user into a user namespace");
    }
    return std::nullopt;
}

std::optional<std::string> mountSmallFolder(const std::string& size, const std::string& folder) {
    // Nothing mounted from here on reaches the machine's namespace.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return failure("cannot make the mounts private");
    }
    const std::string options = "size=" + size + ",mode=0700";
    if (::mount("velmo-test-small", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC,
                options.c_str()) != 0) {
        return failure("cannot mount a tmpfs of " + size + " on " + folder);
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: velmo_test_small_folder SIZE FOLDER [PROGRAM [ARGUMENTS...]]\n", stderr);
        return 2;
    }
    auto problem = enterNamespace();
    if (!problem) {
        problem = mountSmallFolder(argv[1], argv[2]);
    }
    if (problem) {
        std::fprintf(stderr, "velmo_test_small_folder: %s\n", problem->c_str());
        return kCannotIsolate;
    }
    if (argc < 4) {
        return 0;
    }
    ::execv(argv[3], argv + 3);
    std::fprintf(stderr, "velmo_test_small_folder: cannot run %s: %s\n", argv[3],
                 std::strerror(errno));
    return 127;
}
