#pragma once

#include "helper/PeerInfo.h"
#include "protocol/SystemGroupRange.h"

#include <optional>
#include <string>
#include <string_view>

namespace velmo::helper {

// The real peer look-ups: SO_PEERCRED, the group database, and the peer's executable through a
// pidfd. The pidfd comes from SO_PEERPIDFD (kernel 6.5+), which names exactly the process that
// connected; where the kernel refuses that option, from pidfd_open on the credentials' pid, and
// then the process must have started before the connection was accepted and must still run as
// the connecting uid, so a pid reused since cannot pass.
class LinuxPeerInfo final : public PeerInfoProvider {
public:
    struct Options {
        std::string procRoot = "/proc";
        bool usePeerPidfd = true; // false forces the pidfd_open path (tests)
        // The helper's group counts only inside this range (read from login.defs by the daemon).
        protocol::GidRange systemGids;
    };

    LinuxPeerInfo();
    explicit LinuxPeerInfo(Options options);

    std::optional<PeerCredentials> credentials(int socketFd) const override;
    bool isMember(uid_t uid, const std::string& group) const override;
    std::optional<std::string> executable(int socketFd, const PeerCredentials& peer,
                                          AcceptTime acceptedAt) const override;

private:
    std::optional<std::string> readExecutable(int pidfd, pid_t pid) const;

    Options options_;
};

// The start time (field 22, clock ticks since boot) from the text of /proc/<pid>/stat, whose
// name field may itself hold spaces and parentheses.
std::optional<std::uint64_t> parseStartTicks(std::string_view statText);

// Whether a process that started at `startTicks` surely existed before `acceptedAt`. Start times
// are whole ticks rounded down, so a start in the accept's own tick does not count as before.
bool startedBefore(std::uint64_t startTicks, long ticksPerSecond, AcceptTime acceptedAt);

// Now, on the boot-time clock.
AcceptTime bootTimeNow();

} // namespace velmo::helper
