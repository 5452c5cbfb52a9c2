#pragma once

#include "helper/PeerInfo.h"

#include <map>
#include <mutex>
#include <set>

namespace velmo::helper::test {

// Answers the client check from fixed values; the same peer for every connection.
class FakePeerInfo final : public PeerInfoProvider {
public:
    std::optional<PeerCredentials> creds = PeerCredentials{4321, 1000, 1000};
    std::set<uid_t> members;
    std::optional<std::string> exe = "/usr/bin/velmo";

    std::optional<PeerCredentials> credentials(int) const override { return creds; }
    bool isMember(uid_t uid, const std::string& group) const override {
        return group == "velmo" && members.count(uid) > 0;
    }
    std::optional<std::string> executable(int, const PeerCredentials&, AcceptTime) const override {
        return exe;
    }
};

} // namespace velmo::helper::test
