#pragma once

#include "protocol/SystemGroupRange.h"

#include <cerrno>
#include <cstddef>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace velmo::protocol {

// Who may use the helper, decided the same way on both sides: the daemon before it serves a
// request, the app before it says the helper is enabled rather than waiting for approval.

// What the user and group databases say about one user, as membership needs it.
struct AccountGroups {
    gid_t primary = 0;         // the user's own primary group
    std::vector<gid_t> groups; // every group of the user as getgrouplist lists them, the primary
                               // one among them
    bool operator==(const AccountGroups&) const = default;
};

// A user belongs to the helper's group only as a supplementary member, and only when the group is
// a system group. The user's primary group never counts, whatever it is: its owner was never
// approved, and listing every account to find out whose primary group it is cannot be done on
// each request where accounts come from a directory service (approval itself refuses a group that
// is anyone's primary group).
bool countsAsMember(gid_t group, const AccountGroups& account, GidRange systemGids);

// The databases, read afresh on every call so that a membership granted during this login counts
// at once. nullopt when there is no such user or group, or the databases cannot say.
std::optional<gid_t> lookUpGroupId(const std::string& group);
std::optional<std::string> lookUpUserName(uid_t uid);
std::optional<AccountGroups> lookUpAccountGroups(uid_t uid);

// Both together: whether `uid` is a member of `group` by the rule above.
bool isGroupMember(uid_t uid, const std::string& group, GidRange systemGids);

// Runs `call(buffer, size)`, a reentrant database look-up that answers ERANGE while the buffer is
// too small, with a buffer that doubles each time up to a megabyte: a group with thousands of
// members does not fit a fixed one. The look-up's own result, or ERANGE past the limit.
template <typename Call> int withGrowingBuffer(std::vector<char>& buffer, Call call) {
    constexpr std::size_t kLimit = std::size_t{1} << 20;
    if (buffer.empty()) {
        buffer.resize(1024);
    }
    int rc = 0;
    while ((rc = call(buffer.data(), buffer.size())) == ERANGE && buffer.size() < kLimit) {
        buffer.resize(buffer.size() * 2);
    }
    return rc;
}

} // namespace velmo::protocol
