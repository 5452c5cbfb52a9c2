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

CommandResult CommandRunner::run(const std::string& path, const std::vector<std::string>& arguments,
                                 std::chrono::milliseconds timeout) {
    reapAbandoned();
    int outPipe[2];
    int errPipe[2];
    if (::pipe2(outPipe, O_CLOEXEC) != 0) {
        return failedLaunch(path, errno);
    }
    runtime::UniqueFd outRead(outPipe[0]);
    runtime::UniqueFd outWrite(outPipe[1]);
    if (::pipe2(errPipe, O_CLOEXEC) != 0) {
        return failedLaunch(path, errno);
    }
    runtime::UniqueFd errRead(errPipe[0]);
    runtime::UniqueFd errWrite(errPipe[1]);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outWrite.get(), 1);
    posix_spawn_file_actions_adddup2(&actions, errWrite.get(), 2);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    posix_spawnattr_t attr;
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

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const auto& a : arguments) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    char pathVar[] = "PATH=/usr/sbin:/usr/bin:/sbin:/bin";
    char langVar[] = "LANG=C.UTF-8";
    char* envp[] = {pathVar, langVar, nullptr};

    pid_t pid = -1;
    const int spawnError = ::posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), envp);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    outWrite.reset();
    errWrite.reset();
    if (spawnError != 0) {
        return failedLaunch(path, spawnError);
    }

    runtime::UniqueFd pidfd(::pidfd_open(pid, 0));
    if (!pidfd) {
        const int error = errno;
        ::kill(-pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return failedLaunch(path, error);
    }

    Stream out{std::move(outRead), {}, false};
    Stream err{std::move(errRead), {}, false};
    enum class Phase { running, terminating, killing, abandoned };
    Phase phase = Phase::running;
    Clock::time_point phaseEnd = Clock::now() + timeout;
    bool timedOut = false;
    bool exited = false;
    int pollError = 0;
    std::int32_t exitCode = 0;
    Clock::time_point drainEnd{};

    while (true) {
        const auto now = Clock::now();
        if (exited && (!out.fd && !err.fd)) {
            break;
        }
        if (exited && now >= drainEnd) {
            Log::warning(helper, "command: " + path + " left its output open; stopped reading");
            break;
        }
        if (!exited && now >= phaseEnd) {
            if (phase == Phase::running) {
                timedOut = true;
                signalAll(pidfd.get(), pid, SIGTERM);
                phase = Phase::terminating;
                phaseEnd = now + limits_.termGrace;
            } else if (phase == Phase::terminating) {
                signalAll(pidfd.get(), pid, SIGKILL);
                phase = Phase::killing;
                phaseEnd = now + limits_.killGrace;
            } else {
                phase = Phase::abandoned;
                break;
            }
            continue;
        }
        std::array<pollfd, 3> fds{};
        nfds_t count = 0;
        int outIndex = -1;
        int errIndex = -1;
        int pidIndex = -1;
        if (out.fd) {
            outIndex = static_cast<int>(count);
            fds[count++] = {out.fd.get(), POLLIN, 0};
        }
        if (err.fd) {
            errIndex = static_cast<int>(count);
            fds[count++] = {err.fd.get(), POLLIN, 0};
        }
        if (!exited) {
            pidIndex = static_cast<int>(count);
            fds[count++] = {pidfd.get(), POLLIN, 0};
        }
        const auto until = exited ? drainEnd : phaseEnd;
        const int ready = ::poll(fds.data(), count, toMillis(until - now));
        if (ready < 0 && errno != EINTR) {
            if (!exited) {
                pollError = errno; // after the exit, only the rest of the output is lost
            }
            break;
        }
        if (ready <= 0) {
            continue;
        }
        if (outIndex >= 0 && fds[outIndex].revents != 0) {
            drain(out, limits_.outputCap);
        }
        if (errIndex >= 0 && fds[errIndex].revents != 0) {
            drain(err, limits_.outputCap);
        }
        if (pidIndex >= 0 && fds[pidIndex].revents != 0) {
            siginfo_t info{};
            // Left unreaped for now: while the child is a zombie its pid, and so its group's id,
            // cannot be reused, so the group can be killed without hitting a stranger.
            if (::waitid(P_PIDFD, static_cast<id_t>(pidfd.get()), &info, WEXITED | WNOWAIT) == 0 &&
                info.si_pid != 0) {
                exited = true;
                exitCode = statusOf(info);
                ::kill(-pid, SIGKILL); // what it started in the background, still root
                reapWithin(pidfd.get(), limits_.killGrace);
                drainEnd = Clock::now() + limits_.drainLimit;
            }
        }
    }

    if (!exited) {
        // Timed out past SIGKILL, or could no longer be watched.
        signalAll(pidfd.get(), pid, SIGKILL);
        if (!reapWithin(pidfd.get(),
                        pollError != 0 ? limits_.killGrace : std::chrono::milliseconds{})) {
            Log::error(helper, "command: " + path + " did not end after SIGKILL");
            abandon(std::move(pidfd));
        }
    }
    if (pollError != 0) {
        Log::error(helper, "command: " + path + ": poll failed: " + std::strerror(pollError));
        return {protocol::kCodeRejected, "",
                "Failed to watch " + path + ": " + std::strerror(pollError)};
    }

    CommandResult result{exitCode, decodeOutput(std::move(out.bytes), out.truncated),
                         decodeOutput(std::move(err.bytes), err.truncated)};
    if (timedOut) {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout).count();
        const std::string sentence =
            "timed out after " + std::to_string(seconds) + "s; process killed";
        result.standardError =
            result.standardError.empty() ? sentence : result.standardError + "\n" + sentence;
        result.exitCode = protocol::kCodeTimedOut;
    }
    return result;
}

} // namespace velmo::helper
