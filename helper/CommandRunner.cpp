#include "helper/CommandRunner.h"

#include "protocol/HelperReply.h"
#include "protocol/Utf8.h"
#include "runtime/Log.h"
#include "runtime/UniqueFd.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern "C" {
#include <sys/pidfd.h>
}

namespace velmo::helper {
namespace {

using Clock = std::chrono::steady_clock;
using runtime::Log;
using runtime::logcat::helper;

struct Stream {
    runtime::UniqueFd fd;
    std::string bytes;
    bool truncated = false;
};

// Reads what is there; closes the stream at end of file or on error.
void drain(Stream& s, std::size_t cap) {
    std::array<char, 16 * 1024> chunk{};
    const ssize_t n = ::read(s.fd.get(), chunk.data(), chunk.size());
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
        return;
    }
    if (n <= 0) {
        s.fd.reset();
        return;
    }
    const std::size_t room = cap > s.bytes.size() ? cap - s.bytes.size() : 0;
    const std::size_t take = std::min(room, static_cast<std::size_t>(n));
    s.bytes.append(chunk.data(), take);
    if (take < static_cast<std::size_t>(n)) {
        s.truncated = true;
    }
}

int toMillis(Clock::duration d) {
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(d).count();
    return static_cast<int>(std::clamp<long long>(ms, 0, 60'000));
}

std::int32_t statusOf(const siginfo_t& info) {
    if (info.si_code == CLD_EXITED) {
        return info.si_status;
    }
    return 128 + info.si_status; // killed by a signal, as a shell reports it
}

// The tool's group, and the tool itself through its pidfd in case it left the group.
void signalAll(int pidfd, pid_t pid, int sig) {
    ::kill(-pid, sig);
    ::pidfd_send_signal(pidfd, sig, nullptr, 0);
}

// Reaps the child if it has ended, waiting for it at most `limit`.
bool reapWithin(int pidfd, std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    while (true) {
        siginfo_t info{};
        if (::waitid(P_PIDFD, static_cast<id_t>(pidfd), &info, WEXITED | WNOHANG) == 0) {
            if (info.si_pid != 0) {
                return true;
            }
        } else if (errno != EINTR) {
            return errno == ECHILD; // someone else reaped it
        }
        const auto now = Clock::now();
        if (now >= end) {
            return false;
        }
        pollfd p{pidfd, POLLIN, 0};
        if (::poll(&p, 1, toMillis(end - now)) < 0 && errno != EINTR) {
            return false;
        }
    }
}

CommandResult failedLaunch(const std::string& path, int error) {
    return {protocol::kCodeRejected, "", "Failed to launch " + path + ": " + std::strerror(error)};
}

} // namespace

std::string decodeOutput(std::string bytes, bool truncated) {
    if (truncated) {
        // Drop a character cut in half at the cap: at most three trailing bytes.
        std::size_t keep = bytes.size();
        for (int i = 0; i < 3 && keep > 0; ++i) {
            const auto b = static_cast<unsigned char>(bytes[keep - 1]);
            if (b < 0x80) {
                break;
            }
            if (protocol::isValidUtf8(std::string_view(bytes).substr(0, keep))) {
                break;
            }
            --keep;
        }
        bytes.resize(keep);
    }
    if (!protocol::isValidUtf8(bytes)) {
        return {};
    }
    bytes.erase(std::remove(bytes.begin(), bytes.end(), '\0'), bytes.end());
    return bytes;
}

CommandRunner::CommandRunner(RunnerLimits limits) : limits_(limits) {}

void CommandRunner::reapAbandoned() {
    std::lock_guard lock(abandonedMutex_);
    std::erase_if(abandoned_,
                  [](const runtime::UniqueFd& pidfd) { return reapWithin(pidfd.get(), {}); });
}

void CommandRunner::abandon(runtime::UniqueFd pidfd) {
    std::lock_guard lock(abandonedMutex_);
    if (abandoned_.size() < kMaxAbandoned) {
        abandoned_.push_back(std::move(pidfd));
    } else {
        Log::error(helper, "command: too many children that would not end; one is left unreaped");
    }
}

namespace {

// A started tool: its process, a pidfd on it, and its two output pipes.
struct Child {
    pid_t pid = -1;
    runtime::UniqueFd pidfd;
    Stream out;
    Stream err;
};

struct Spawned {
    std::optional<Child> child;
    int error = 0;
};

// How a tool is started: /dev/null as input, the pipes as outputs, nothing else open, default
// signal handling, its own process group.
struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;

    SpawnSetup(int out, int err) {
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, out, 1);
        posix_spawn_file_actions_adddup2(&actions, err, 2);
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);
        posix_spawnattr_init(&attr);
        sigset_t none;
        sigemptyset(&none);
        sigset_t defaults;
        sigemptyset(&defaults);
        for (int sig : {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGCHLD, SIGUSR1, SIGUSR2}) {
            sigaddset(&defaults, sig);
        }
        posix_spawnattr_setsigmask(&attr, &none);
        posix_spawnattr_setsigdefault(&attr, &defaults);
        posix_spawnattr_setpgroup(&attr, 0);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                            POSIX_SPAWN_SETSIGDEF);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// The spawn step: the tool with /dev/null as input, the pipes as outputs, nothing else open,
// default signal handling, its own process group and a minimal environment.
Spawned spawnTool(const std::string& path, const std::vector<std::string>& arguments) {
    int outPipe[2];
    int errPipe[2];
    if (::pipe2(outPipe, O_CLOEXEC) != 0) {
        return {std::nullopt, errno};
    }
    runtime::UniqueFd outRead(outPipe[0]);
    runtime::UniqueFd outWrite(outPipe[1]);
    if (::pipe2(errPipe, O_CLOEXEC) != 0) {
        return {std::nullopt, errno};
    }
    runtime::UniqueFd errRead(errPipe[0]);
    runtime::UniqueFd errWrite(errPipe[1]);

    SpawnSetup setup(outWrite.get(), errWrite.get());
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const auto& a : arguments) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    char pathVar[] = "PATH=/usr/sbin:/usr/bin:/sbin:/bin";
    char langVar[] = "LANG=C.UTF-8";
    char* envp[] = {pathVar, langVar, nullptr};

    Child child;
    const int spawnError =
        ::posix_spawn(&child.pid, path.c_str(), &setup.actions, &setup.attr, argv.data(), envp);
    if (spawnError != 0) {
        return {std::nullopt, spawnError};
    }
    child.pidfd = runtime::UniqueFd(::pidfd_open(child.pid, 0));
    if (!child.pidfd) {
        const int error = errno;
        ::kill(-child.pid, SIGKILL);
        ::waitpid(child.pid, nullptr, 0);
        return {std::nullopt, error};
    }
    child.out.fd = std::move(outRead);
    child.err.fd = std::move(errRead);
    return {std::move(child), 0};
}

// What watching the child came to.
struct Watched {
    bool exited = false;
    bool timedOut = false;
    int pollError = 0; // while the child still ran: it could no longer be watched
    std::int32_t exitCode = 0;
};

// The watch step: reads both pipes while the child runs; past the time limit, TERM then KILL to
// its group. Returns once the child has exited and its pipes are closed (or the drain limit has
// passed), or once KILL's grace has passed with the child still there.
class Watch {
public:
    Watch(Child& child, std::chrono::milliseconds timeout, const RunnerLimits& limits,
          const std::string& path)
        : child_(child), limits_(limits), path_(path), phaseEnd_(Clock::now() + timeout) {}

    Watched run() {
        while (!done()) {
            if (!watched_.exited && Clock::now() >= phaseEnd_) {
                if (!escalate()) {
                    break;
                }
                continue;
            }
            if (!pollOnce()) {
                break;
            }
        }
        return watched_;
    }

private:
    enum class Phase { running, terminating, killing };

    bool done() const {
        if (!watched_.exited) {
            return false;
        }
        if (!child_.out.fd && !child_.err.fd) {
            return true;
        }
        if (Clock::now() >= drainEnd_) {
            Log::warning(helper, "command: " + path_ + " left its output open; stopped reading");
            return true;
        }
        return false;
    }

    // The next step of a time-out; false when there is none left.
    bool escalate() {
        const auto now = Clock::now();
        if (phase_ == Phase::running) {
            watched_.timedOut = true;
            signalAll(child_.pidfd.get(), child_.pid, SIGTERM);
            phase_ = Phase::terminating;
            phaseEnd_ = now + limits_.termGrace;
            return true;
        }
        if (phase_ == Phase::terminating) {
            signalAll(child_.pidfd.get(), child_.pid, SIGKILL);
            phase_ = Phase::killing;
            phaseEnd_ = now + limits_.killGrace;
            return true;
        }
        return false; // killed, and its grace is over: the caller gives up on it
    }

    bool pollOnce() {
        std::array<pollfd, 3> fds{};
        nfds_t count = 0;
        int outIndex = -1;
        int errIndex = -1;
        int pidIndex = -1;
        if (child_.out.fd) {
            outIndex = static_cast<int>(count);
            fds[count++] = {child_.out.fd.get(), POLLIN, 0};
        }
        if (child_.err.fd) {
            errIndex = static_cast<int>(count);
            fds[count++] = {child_.err.fd.get(), POLLIN, 0};
        }
        if (!watched_.exited) {
            pidIndex = static_cast<int>(count);
            fds[count++] = {child_.pidfd.get(), POLLIN, 0};
        }
        const auto until = watched_.exited ? drainEnd_ : phaseEnd_;
        const int ready = ::poll(fds.data(), count, toMillis(until - Clock::now()));
        if (ready < 0 && errno != EINTR) {
            if (!watched_.exited) {
                watched_.pollError = errno; // after the exit, only the rest of the output is lost
            }
            return false;
        }
        if (ready > 0) {
            if (outIndex >= 0 && fds[outIndex].revents != 0) {
                drain(child_.out, limits_.outputCap);
            }
            if (errIndex >= 0 && fds[errIndex].revents != 0) {
                drain(child_.err, limits_.outputCap);
            }
            if (pidIndex >= 0 && fds[pidIndex].revents != 0) {
                noteExit();
            }
        }
        return true;
    }

    void noteExit() {
        siginfo_t info{};
        // Left unreaped for now: while the child is a zombie its pid, and so its group's id,
        // cannot be reused, so the group can be killed without hitting a stranger.
        if (::waitid(P_PIDFD, static_cast<id_t>(child_.pidfd.get()), &info, WEXITED | WNOWAIT) ==
                0 &&
            info.si_pid != 0) {
            watched_.exited = true;
            watched_.exitCode = statusOf(info);
            ::kill(-child_.pid, SIGKILL); // what it started in the background, still root
            reapWithin(child_.pidfd.get(), limits_.killGrace);
            drainEnd_ = Clock::now() + limits_.drainLimit;
        }
    }

    Child& child_;
    const RunnerLimits& limits_;
    const std::string& path_;
    Phase phase_ = Phase::running;
    Clock::time_point phaseEnd_;
    Clock::time_point drainEnd_{};
    Watched watched_;
};

// The result step: the exit status and both texts, or the time-out's code and sentence.
CommandResult resultOf(const std::string& path, std::chrono::milliseconds timeout,
                       const Watched& watched, Child& child) {
    if (watched.pollError != 0) {
        Log::error(helper,
                   "command: " + path + ": poll failed: " + std::strerror(watched.pollError));
        return {protocol::kCodeRejected, "",
                "Failed to watch " + path + ": " + std::strerror(watched.pollError)};
    }
    CommandResult result{watched.exitCode,
                         decodeOutput(std::move(child.out.bytes), child.out.truncated),
                         decodeOutput(std::move(child.err.bytes), child.err.truncated)};
    if (watched.timedOut) {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout).count();
        const std::string sentence =
            "timed out after " + std::to_string(seconds) + "s; process killed";
        result.standardError =
            result.standardError.empty() ? sentence : result.standardError + "\n" + sentence;
        result.exitCode = protocol::kCodeTimedOut;
    }
    return result;
}

} // namespace

CommandResult CommandRunner::run(const std::string& path, const std::vector<std::string>& arguments,
                                 std::chrono::milliseconds timeout) {
    reapAbandoned();
    Spawned spawned = spawnTool(path, arguments);
    if (!spawned.child) {
        return failedLaunch(path, spawned.error);
    }
    Child& child = *spawned.child;
    const Watched watched = Watch(child, timeout, limits_, path).run();
    if (!watched.exited) {
        // Timed out past SIGKILL, or could no longer be watched.
        signalAll(child.pidfd.get(), child.pid, SIGKILL);
        if (!reapWithin(child.pidfd.get(),
                        watched.pollError != 0 ? limits_.killGrace : std::chrono::milliseconds{})) {
            Log::error(helper, "command: " + path + " did not end after SIGKILL");
            abandon(std::move(child.pidfd));
        }
    }
    return resultOf(path, timeout, watched, child);
}

} // namespace velmo::helper
