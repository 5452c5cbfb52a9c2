/*
 * Gives the daemon the credentials and the executable of the process at the other end of a Unix
 * socket. credentials() reads SO_PEERCRED. executable() takes a pidfd from the socket itself
 * (SO_PEERPIDFD); where the kernel lacks that option, it opens one on the pid and then requires
 * that the process started before the connection was accepted and still runs with the peer's uid
 * as both its real and effective uid. Either way, the /proc exe link is kept only if the pidfd's
 * process is still alive once the link has been read.
 */
#include "helper/LinuxPeerInfo.h"

#include "helper/ProcessSignaller.h"
#include "protocol/GroupMembership.h"
#include "runtime/Log.h"
#include "runtime/UniqueFd.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <ctime>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern "C" {
#include <sys/pidfd.h>
}

#ifndef SO_PEERPIDFD
// Where the headers lack the name, a kernel without the option fails the getsockopt, and
// executable() falls back to pidfd_open.
#define SO_PEERPIDFD 77
#endif

namespace velmo::helper {
namespace {

using runtime::Log;
using runtime::logcat::helper;

std::optional<std::string> readSmallFile(const std::string& path) {
    runtime::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!fd) {
        return std::nullopt;
    }
    std::string text;
    char buf[1024];
    // Reads until end of file, retrying on EINTR; it stops once 8192 or more bytes have gathered,
    // and any other read error gives nullopt.
    while (text.size() < 8192) {
        const ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return std::nullopt;
        }
        if (n == 0) {
            break;
        }
        text.append(buf, static_cast<std::size_t>(n));
    }
    return text;
}

bool stillAlive(int pidfd) {
    // Signal 0 delivers nothing; the call succeeds only while the pidfd's process can still be
    // signalled.
    return ::pidfd_send_signal(pidfd, 0, nullptr, 0) == 0;
}

} // namespace

std::optional<std::uint64_t> parseStartTicks(std::string_view text) {
    // The name in parentheses may itself hold spaces or ')', so fields are counted from after the
    // last ')'. For "12 (a b) S 1 ...", field 3 is "S".
    const auto close = text.rfind(')');
    if (close == std::string_view::npos) {
        return std::nullopt;
    }
    // After the name: field 3 (state) is the first; the start time is field 22.
    std::string_view rest = text.substr(close + 1);
    for (int field = 3; field <= 22; ++field) {
        const auto begin = rest.find_first_not_of(' ');
        if (begin == std::string_view::npos) {
            return std::nullopt;
        }
        rest.remove_prefix(begin);
        const auto end = rest.find_first_of(" \n");
        const std::string_view token = rest.substr(0, end);
        if (field == 22) {
            std::uint64_t value = 0;
            const auto [ptr, ec] =
                std::from_chars(token.data(), token.data() + token.size(), value);
            // Field 22 must be a non-empty run of digits only; a sign, a stray character or an
            // overflow gives nullopt.
            if (ec != std::errc() || ptr != token.data() + token.size() || token.empty()) {
                return std::nullopt;
            }
            return value;
        }
        if (end == std::string_view::npos) {
            return std::nullopt;
        }
        rest.remove_prefix(end);
    }
    return std::nullopt;
}

bool startedBefore(std::uint64_t startTicks, long ticksPerSecond, AcceptTime acceptedAt) {
    if (ticksPerSecond <= 0) {
        return false;
    }
    // The process counts as started before the accept only if the end of its start tick is no
    // later than the accept. At 100 ticks per second a tick is 10000000 ns: start tick 50 ends at
    // 510000000 ns, which passes at 600000000 but fails at 505000000.
    const std::uint64_t tickNs = 1'000'000'000ULL / static_cast<std::uint64_t>(ticksPerSecond);
    // A product that would overflow counts as not started before.
    if (startTicks >= UINT64_MAX / tickNs - 1) {
        return false;
    }
    return (startTicks + 1) * tickNs <= acceptedAt.bootNanoseconds;
}

AcceptTime bootTimeNow() {
    timespec ts{};
    ::clock_gettime(CLOCK_BOOTTIME, &ts);
    return {static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000'000ULL +
            static_cast<std::uint64_t>(ts.tv_nsec)};
}

LinuxPeerInfo::LinuxPeerInfo() : LinuxPeerInfo(Options{}) {}

LinuxPeerInfo::LinuxPeerInfo(Options options) : options_(std::move(options)) {}

std::optional<PeerCredentials> LinuxPeerInfo::credentials(int socketFd) const {
    ucred cred{};
    socklen_t len = sizeof cred;
    // A length other than a whole ucred is refused as well.
    if (::getsockopt(socketFd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred) {
        return std::nullopt;
    }
    return PeerCredentials{cred.pid, cred.uid, cred.gid};
}

bool LinuxPeerInfo::isMember(uid_t uid, const std::string& group) const {
    return protocol::isGroupMember(uid, group, options_.systemGids);
}

std::optional<std::string> LinuxPeerInfo::readExecutable(int pidfd, pid_t pid) const {
    const std::string link = options_.procRoot + "/" + std::to_string(pid) + "/exe";
    std::vector<char> buf(PATH_MAX + 32);
    const ssize_t n = ::readlink(link.c_str(), buf.data(), buf.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= buf.size()) {
        return std::nullopt;
    }
    // Only while the pidfd's process lives can its pid not name another process, so the link
    // read above was that process's own.
    if (!stillAlive(pidfd)) {
        return std::nullopt;
    }
    return std::string(buf.data(), static_cast<std::size_t>(n));
}

std::optional<std::string> LinuxPeerInfo::executable(int socketFd, const PeerCredentials& peer,
                                                     AcceptTime acceptedAt) const {
    // A pidfd from the socket names the connecting process itself, so the start-time and uid
    // checks below are not needed on this path.
    if (options_.usePeerPidfd) {
        int raw = -1;
        socklen_t len = sizeof raw;
        if (::getsockopt(socketFd, SOL_SOCKET, SO_PEERPIDFD, &raw, &len) == 0 && raw >= 0) {
            runtime::UniqueFd pidfd(raw);
            return readExecutable(pidfd.get(), peer.pid);
        }
        // Only errors meaning the kernel lacks the option fall through to pidfd_open; any other
        // error refuses the peer.
        if (errno != ENOPROTOOPT && errno != EINVAL && errno != EOPNOTSUPP) {
            return std::nullopt;
        }
    }
    runtime::UniqueFd pidfd(::pidfd_open(peer.pid, 0));
    if (!pidfd) {
        return std::nullopt;
    }
    const auto stat = readSmallFile(options_.procRoot + "/" + std::to_string(peer.pid) + "/stat");
    const auto start = stat ? parseStartTicks(*stat) : std::nullopt;
    // A failing sysconf returns -1, which startedBefore treats as not started before.
    if (!start || !startedBefore(*start, ::sysconf(_SC_CLK_TCK), acceptedAt)) {
        Log::error(helper, "ClientVerifier: pid " + std::to_string(peer.pid) +
                               " did not exist before the connection");
        return std::nullopt;
    }
    // A process that changed its uid since it connected is not the peer the kernel vouched for.
    const auto status =
        readSmallFile(options_.procRoot + "/" + std::to_string(peer.pid) + "/status");
    const auto uids = status ? parseStatusUids(*status) : std::nullopt;
    if (!uids || uids->real != peer.uid || uids->effective != peer.uid) {
        Log::error(helper, "ClientVerifier: pid " + std::to_string(peer.pid) +
                               " does not run as uid " + std::to_string(peer.uid));
        return std::nullopt;
    }
    return readExecutable(pidfd.get(), peer.pid);
}

} // namespace velmo::helper
