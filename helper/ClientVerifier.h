#pragma once

#include "helper/PeerInfo.h"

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

    // On success, `peer` holds the caller's credentials (the service needs its uid).
    bool verify(int socketFd, AcceptTime acceptedAt, PeerCredentials& peer) const;

private:
    ClientPolicy policy_;
    const PeerInfoProvider& peers_;
};

// The kernel marks an executable replaced on disk (an upgrade while the app runs) with this
// suffix; the app keeps working across an upgrade.
bool isSameExecutable(const std::string& shown, const std::string& expected);

} // namespace velmo::helper
