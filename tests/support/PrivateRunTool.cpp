// velmo_test_private_run PROGRAM [ARGUMENTS...]
//
// Runs PROGRAM (by exec, so under this process's id) in a mount namespace of its own whose /run
// is a fresh tmpfs: every entry of the machine's /run is bound back in, except the folder of the
// helper's socket (velmo), which is an empty folder of the namespace's own. So the built app under
// the desktop tests finds no helper at its real socket path, neither one the machine runs now nor
// one that starts later (even where /run/velmo does not exist yet), while its buses, runtime folder
// and everything else are the machine's. A tmpfs on /run/velmo alone would need that folder to
// exist.
//
// Without PROGRAM it only says whether such a namespace can be made here: exit 0, or 125 with the
// reason on stderr (as it does when it cannot make one before a run).
#include "protocol/Constants.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sched.h>
#include <string>
#include <string_view>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kCannotIsolate = 125;
constexpr const char* kRun = "/run";

// The folder in /run that holds the helper's socket; empty if the socket lies elsewhere.
std::string hiddenFolder() {
    constexpr std::string_view prefix = "/run/";
    const auto path = velmo::protocol::kSocketPath;
    if (!path.starts_with(prefix)) {
        return {};
    }
    const auto rest = path.substr(prefix.size());
    const auto slash = rest.find('/');
    return slash == std::string_view::npos || slash == 0 ? std::string()
                                                         : std::string(rest.substr(0, slash));
}

struct Failure {
    std::string what;
};

Failure failure(const std::string& what) {
    return Failure{what + ": " + std::strerror(errno)};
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

// A mount namespace of our own: as root a plain one; otherwise (or where root lacks the right to
// make one, as in a container) inside a user namespace that maps our user and group to
// themselves, so the app keeps its identity on the buses and the X server.
std::optional<Failure> enterNamespace() {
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

// Binds the entry `name` of the old /run (open as `oldRun`) to the same name in the new one.
std::optional<Failure> bindBack(int oldRun, const char* name) {
    const std::string run(kRun);
    struct stat st {};
    if (::fstatat(oldRun, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno == ENOENT ? std::nullopt : std::optional(failure(run + "/" + name));
    }
    const std::string target = run + "/" + name;
    if (S_ISLNK(st.st_mode)) {
        char link[4096];
        const auto n = ::readlinkat(oldRun, name, link, sizeof link - 1);
        if (n < 0 || ::symlink(std::string(link, static_cast<std::size_t>(n)).c_str(),
                               target.c_str()) != 0) {
            return failure("cannot copy the link " + target);
        }
        return std::nullopt;
    }
    if (S_ISDIR(st.st_mode)) {
        if (::mkdir(target.c_str(), 0755) != 0) {
            return failure("cannot make " + target);
        }
    } else {
        const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            return failure("cannot make " + target);
        }
        ::close(fd);
    }
    // The kernel follows the descriptor's link to the old /run, which the tmpfs now covers.
    const std::string source = "/proc/self/fd/" + std::to_string(oldRun) + "/" + name;
    if (::mount(source.c_str(), target.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0) {
        return failure("cannot bind " + target + " back");
    }
    return std::nullopt;
}

std::optional<Failure> replaceRun() {
    const std::string hidden = hiddenFolder();
    if (hidden.empty()) {
        errno = EINVAL;
        return failure("the helper's socket " + std::string(velmo::protocol::kSocketPath) +
                       " is not in a folder of its own in /run");
    }
    // Nothing mounted from here on reaches the machine's namespace.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return failure("cannot make the mounts private");
    }
    const int oldRun = ::open(kRun, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (oldRun < 0) {
        return failure("cannot open /run");
    }
    if (::mount("velmo-test-run", kRun, "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755") != 0) {
        ::close(oldRun);
        return failure("cannot mount a tmpfs on /run");
    }
    const int listing = ::dup(oldRun);
    std::unique_ptr<DIR, int (*)(DIR*)> dir(listing < 0 ? nullptr : ::fdopendir(listing),
                                            ::closedir);
    if (!dir) {
        ::close(oldRun);
        return failure("cannot list the old /run");
    }
    std::optional<Failure> problem;
    while (const dirent* e = ::readdir(dir.get())) {
        const std::string name = e->d_name;
        if (name == "." || name == ".." || name == hidden) {
            continue;
        }
        if ((problem = bindBack(oldRun, e->d_name))) {
            break;
        }
    }
    ::close(oldRun);
    if (problem) {
        return problem;
    }
    const std::string emptied = std::string(kRun) + "/" + hidden;
    if (::mkdir(emptied.c_str(), 0755) != 0) {
        return failure("cannot make " + emptied);
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv) {
    auto problem = enterNamespace();
    if (!problem) {
        problem = replaceRun();
    }
    if (problem) {
        std::fprintf(stderr, "velmo_test_private_run: %s\n", problem->what.c_str());
        return kCannotIsolate;
    }
    if (argc < 2) {
        return 0;
    }
    ::execv(argv[1], argv + 1);
    std::fprintf(stderr, "velmo_test_private_run: cannot run %s: %s\n", argv[1],
                 std::strerror(errno));
    return 127;
}
