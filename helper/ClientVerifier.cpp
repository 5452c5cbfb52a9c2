#include "helper/ClientVerifier.h"

#include "runtime/Log.h"

#include <string_view>
#include <utility>

namespace velmo::helper {

using runtime::Log;
using runtime::logcat::helper;

bool isSameExecutable(const std::string& shown, const std::string& expected) {
    constexpr std::string_view deleted = " (deleted)";
    if (shown == expected) {
        return true;
    }
    return shown.size() == expected.size() + deleted.size() && shown.starts_with(expected) &&
           shown.ends_with(deleted);
}

ClientVerifier::ClientVerifier(ClientPolicy policy, const PeerInfoProvider& peers)
    : policy_(std::move(policy)), peers_(peers) {}

bool ClientVerifier::verify(int socketFd, AcceptTime acceptedAt, PeerCredentials& peer) const {
    const auto creds = peers_.credentials(socketFd);
    if (!creds) {
        Log::error(helper, "ClientVerifier: no peer credentials");
        return false;
    }
    if (creds->uid == 0) {
        peer = *creds;
        return true;
    }
    const std::string who =
        "uid=" + std::to_string(creds->uid) + " pid=" + std::to_string(creds->pid);
    if (creds->pid < 1) {
        Log::error(helper, "ClientVerifier: no pid for " + who);
        return false;
    }
    if (!peers_.isMember(creds->uid, policy_.group)) {
        Log::error(helper, "ClientVerifier: " + who + " is not in group " + policy_.group);
        return false;
    }
    const auto exe = peers_.executable(socketFd, *creds, acceptedAt);
    if (!exe) {
        Log::error(helper, "ClientVerifier: executable of " + who + " could not be established");
        return false;
    }
    if (!isSameExecutable(*exe, policy_.appExecutable)) {
        Log::error(helper,
                   "ClientVerifier: " + who + " runs " + *exe + ", not " + policy_.appExecutable);
        return false;
    }
    peer = *creds;
    return true;
}

} // namespace velmo::helper
