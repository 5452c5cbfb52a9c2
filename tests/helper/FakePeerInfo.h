#pragma once

#include "helper/PeerInfo.h"

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>

namespace velmo::helper::test {

// Answers the client check from fixed values: the same peer for every connection, unless peers
// are queued, which the next connections get one each, in order.
class FakePeerInfo final : public PeerInfoProvider {
public:
    std::optional<PeerCredentials> creds = PeerCredentials{4321, 1000, 1000};
    std::set<uid_t> members;
    std::optional<std::string> exe = "/usr/bin/velmo";
    // Runs at the start of each group check, e.g. to hold some checks up.
    std::function<void(uid_t)> onMemberCheck;

    void queue(PeerCredentials peer) {
        std::lock_guard lock(mutex_);
        queued_.push_back(peer);
    }

    std::optional<PeerCredentials> credentials(int) const override {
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
        return group == "velmo" && members.count(uid) > 0;
    }
    std::optional<std::string> executable(int, const PeerCredentials&, AcceptTime) const override {
        return exe;
    }

private:
    mutable std::mutex mutex_;
    mutable std::deque<PeerCredentials> queued_;
};

} // namespace velmo::helper::test
