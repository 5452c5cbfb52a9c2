#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>

namespace velmo::helper {

// The kernel's word on who is at the other end of a connection.
struct PeerCredentials {
    pid_t pid = 0;
    uid_t uid = 0;
    gid_t gid = 0;

    bool operator==(const PeerCredentials&) const = default;
};

// When the connection was accepted, on the boot-time clock (the clock process start times use).
struct AcceptTime {
    std::uint64_t bootNanoseconds = 0;
};

// Everything the client check asks the system. The daemon uses LinuxPeerInfo; tests inject their
// own so they never read the host's groups.
class PeerInfoProvider {
public:
    virtual ~PeerInfoProvider() = default;

    // SO_PEERCRED of a connected socket.
    virtual std::optional<PeerCredentials> credentials(int socketFd) const = 0;

    // Whether `uid` belongs to `group` right now, by protocol::countsAsMember.
    virtual bool isMember(uid_t uid, const std::string& group) const = 0;

    // The path of the peer's executable as the kernel shows it, read so that a pid reused by
    // another process after the connection cannot be mistaken for the peer. nullopt when that
    // cannot be established.
    virtual std::optional<std::string> executable(int socketFd, const PeerCredentials& peer,
                                                  AcceptTime acceptedAt) const = 0;
};

} // namespace velmo::helper
