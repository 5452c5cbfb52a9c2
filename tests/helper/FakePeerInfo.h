#pragma once

#include "helper/PeerInfo.h"
#include "tests/helper/TestClient.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string_view>
#include <sys/socket.h>
#include <sys/un.h>

namespace velmo::helper::test {

// Answers the client check from fixed values: the same peer for every connection, unless peers
// are queued, which the next connections get one each, in order. A client that connected with
// TestClient::connectAs is the pretend uid it named, whatever else is set.
class FakePeerInfo final : public PeerInfoProvider {
public:
    std::optional<PeerCredentials> creds = PeerCredentials{4321, 1000, 1000};
    std::set<uid_t> members;
    std::optional<std::string> exe = "/usr/bin/velmo";
    // Runs at the start of each group check, e.g. to hold some checks up.
    std::function<void(uid_t)> onMemberCheck;
    // Runs at the start of each executable check.
    std::function<void(uid_t)> onExecutableCheck;

    // For a server that is running: takes `uid` out of the group.
    void removeMember(uid_t uid) {
        std::lock_guard lock(mutex_);
        members.erase(uid);
    }

    void queue(PeerCredentials peer) {
        std::lock_guard lock(mutex_);
        queued_.push_back(peer);
    }

    std::optional<PeerCredentials> credentials(int fd) const override {
        if (const auto pretend = pretendUid(fd)) {
            return PeerCredentials{5000, *pretend, *pretend};
        }
        std::lock_guard lock(mutex_);
        if (!queued_.empty()) {
            const auto next = queued_.front();
            queued_.pop_front();
            return next;
        }
        return creds;
    }
    bool isMember(uid_t uid, const std::string& group) const override {
        if (onMemberCheck) {
            onMemberCheck(uid);
        }
        std::lock_guard lock(mutex_);
        return group == "velmo" && members.count(uid) > 0;
    }
    std::optional<std::string> executable(int, const PeerCredentials& peer,
                                          AcceptTime) const override {
        if (onExecutableCheck) {
            onExecutableCheck(peer.uid);
        }
        return exe;
    }

private:
    static std::optional<uid_t> pretendUid(int fd) {
        sockaddr_un peer{};
        socklen_t len = sizeof peer;
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) != 0 ||
            len <= offsetof(sockaddr_un, sun_path) + 1 || peer.sun_path[0] != '\0') {
            return std::nullopt;
        }
        const std::string_view name(peer.sun_path + 1, len - offsetof(sockaddr_un, sun_path) - 1);
        if (!name.starts_with(kPretendUidPrefix)) {
            return std::nullopt;
        }
        return static_cast<uid_t>(std::stoul(std::string(name.substr(kPretendUidPrefix.size()))));
    }

    mutable std::mutex mutex_;
    mutable std::deque<PeerCredentials> queued_;
};

} // namespace velmo::helper::test
