#include "helper/ProcessSignaller.h"

#include "helper/ChangeLog.h"
#include "runtime/Log.h"
#include "runtime/UniqueFd.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <unistd.h>

extern "C" {
#include <sys/pidfd.h>
}

namespace velmo::helper {
namespace {

using protocol::HelperReply;
using protocol::kCodeRejected;
using runtime::Log;
using runtime::logcat::helper;

std::optional<std::string> readStatus(const std::string& path) {
    runtime::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        return std::nullopt;
    }
    std::string text;
    char buf[2048];
    ssize_t n = 0;
    while ((n = ::read(fd.get(), buf, sizeof buf)) > 0 && text.size() < 65536) {
        text.append(buf, static_cast<std::size_t>(n));
    }
    if (n < 0) {
        return std::nullopt;
    }
    return text;
}

HelperReply failed(pid_t pid, int error) {
    const std::string text = std::strerror(error);
    Log::error(helper, "killPID: failed pid=" + std::to_string(pid) +
                           " errno=" + std::to_string(error) + " " + text);
    return {error, "kill failed: " + text};
}

} // namespace

bool isAllowedSignal(int signal) {
    switch (signal) {
    case SIGTERM:
    case SIGINT:
    case SIGHUP:
    case SIGCONT:
    case SIGSTOP:
    case SIGKILL:
        return true;
    default:
        return false;
    }
}

std::optional<ProcessUids> parseStatusUids(const std::string& statusText) {
    std::istringstream in(statusText);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.starts_with("Uid:")) {
            continue;
        }
        std::istringstream fields(line.substr(4));
        long long real = -1;
        long long effective = -1;
        if (!(fields >> real >> effective) || real < 0 || effective < 0) {
            return std::nullopt;
        }
        return ProcessUids{static_cast<uid_t>(real), static_cast<uid_t>(effective)};
    }
    return std::nullopt;
}

ProcessSignaller::ProcessSignaller(std::string procRoot) : procRoot_(std::move(procRoot)) {}

HelperReply ProcessSignaller::kill(pid_t pid, int signal, const PeerCredentials& by) {
    const uid_t caller = by.uid;
    const std::string pidText = std::to_string(pid);
    if (pid < 2) {
        Log::error(helper, "killPID rejected: unsafe pid " + pidText);
        return {kCodeRejected, "Rejected: unsafe pid " + pidText};
    }
    if (pid == ::getpid()) {
        Log::error(helper, "killPID rejected: would kill self");
        return {kCodeRejected, "Rejected: cannot kill self"};
    }
    const int sig = signal == 0 ? SIGTERM : signal;
    if (!isAllowedSignal(sig)) {
        Log::error(helper, "killPID rejected: signal " + std::to_string(sig) + " not allowed");
        return {kCodeRejected, "Rejected: signal not allowed"};
    }
    runtime::UniqueFd pidfd(::pidfd_open(pid, 0));
    if (!pidfd) {
        return failed(pid, errno);
    }
    if (caller != 0) {
        // Read while the pidfd pins the process: if it is still alive afterwards, the status
        // read was its own and not that of a process that took over the pid.
        const auto status = readStatus(procRoot_ + "/" + pidText + "/status");
        const auto uids = status ? parseStatusUids(*status) : std::nullopt;
        if (::pidfd_send_signal(pidfd.get(), 0, nullptr, 0) != 0) {
            return failed(pid, errno);
        }
        if (!uids || uids->real != caller || uids->effective != caller) {
            return failed(pid, EPERM);
        }
    }
    if (::pidfd_send_signal(pidfd.get(), sig, nullptr, 0) != 0) {
        return failed(pid, errno);
    }
    logRepeatableChange(by, "killPID: sent " + std::to_string(sig) + " to pid " + pidText);
    return {0, "Sent signal " + std::to_string(sig) + " to pid " + pidText};
}

} // namespace velmo::helper
