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

std::optional<PeerCredentials> ClientVerifier::credentials(int socketFd) const {
    return peers_.credentials(socketFd);
}

bool ClientVerifier::verify(int socketFd, AcceptTime acceptedAt, PeerCredentials& peer) const {
    const auto creds = credentials(socketFd);
    if (!creds) {
        Log::error(helper, "ClientVerifier: no peer credentials");
        return false;
    }
    std::string refusal;
    if (!verify(socketFd, *creds, acceptedAt, refusal)) {
        Log::error(helper, "ClientVerifier: " + refusal);
        return false;
    }
    peer = *creds;
    return true;
}

bool ClientVerifier::verify(int socketFd, const PeerCredentials& creds, AcceptTime acceptedAt,
                            std::string& refusal) const {
    return admitsUser(creds, refusal) && admitsExecutable(socketFd, creds, acceptedAt, refusal);
}

namespace {

std::string describe(const PeerCredentials& creds) {
    return "uid=" + std::to_string(creds.uid) + " pid=" + std::to_string(creds.pid);
}

} // namespace

bool ClientVerifier::admitsUser(const PeerCredentials& creds, std::string& refusal) const {
    if (creds.uid == 0) {
        return true;
    }
    if (creds.pid < 1) {
        refusal = "no pid for " + describe(creds);
        return false;
    }
    if (!peers_.isMember(creds.uid, policy_.group)) {
        refusal = describe(creds) + " is not in group " + policy_.group;
        return false;
    }
    return true;
}

bool ClientVerifier::admitsExecutable(int socketFd, const PeerCredentials& creds,
                                      AcceptTime acceptedAt, std::string& refusal) const {
    if (creds.uid == 0) {
        return true;
    }
    const auto exe = peers_.executable(socketFd, creds, acceptedAt);
    if (!exe) {
        refusal = "executable of " + describe(creds) + " could not be established";
        return false;
    }
    if (!isSameExecutable(*exe, policy_.appExecutable)) {
        // The path is the client's to choose (any name, newlines included): escaped, it cannot
        // write a line of its own into the log.
        refusal = describe(creds) + " runs " + runtime::escapeForLog(*exe) + ", not " +
                  policy_.appExecutable;
        return false;
    }
    return true;
}

} // namespace velmo::helper
