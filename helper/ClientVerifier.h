#pragma once

#include "helper/PeerInfo.h"

#include <optional>
#include <string>

namespace velmo::helper {

// Who may talk to the daemon. Fixed at build time in the daemon; tests build their own.
struct ClientPolicy {
    std::string appExecutable; // the installed app, e.g. /usr/bin/velmo
    std::string group;         // e.g. velmo
};

// Accepts root, or a member of the policy's group whose process runs the installed app. Every
// refusal is logged with its reason.
class ClientVerifier {
public:
    ClientVerifier(ClientPolicy policy, const PeerInfoProvider& peers);

    // On success, `peer` holds the caller's credentials (the service needs its uid). Logs the
    // reason for a refusal.
    bool verify(int socketFd, AcceptTime acceptedAt, PeerCredentials& peer) const;

    // The kernel's credentials of the peer, read once when the connection is accepted.
    std::optional<PeerCredentials> credentials(int socketFd) const;

    // The check on credentials already read; a refusal's reason goes to `refusal`, not the log,
    // so that the caller can keep a flood of refusals out of the journal.
    bool verify(int socketFd, const PeerCredentials& creds, AcceptTime acceptedAt,
                std::string& refusal) const;

    // The two halves of that check. Who the user is comes from the kernel and the group
    // database, is cheap, and is asked again before every request, so a user taken out of the
    // group is refused at once. The executable needs the peer's /proc entries and is asked
    // once per connection.
    bool admitsUser(const PeerCredentials& creds, std::string& refusal) const;
    bool admitsExecutable(int socketFd, const PeerCredentials& creds, AcceptTime acceptedAt,
                          std::string& refusal) const;

private:
    ClientPolicy policy_;
    const PeerInfoProvider& peers_;
};

// The kernel marks an executable replaced on disk (an upgrade while the app runs) with this
// suffix; the app keeps working across an upgrade.
bool isSameExecutable(const std::string& shown, const std::string& expected);

} // namespace velmo::helper
