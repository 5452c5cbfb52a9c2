#include "protocol/GroupMembership.h"

#include <algorithm>
#include <grp.h>
#include <pwd.h>

namespace velmo::protocol {
namespace {

struct Account {
    std::string name;
    gid_t primary = 0;
};

std::optional<Account> lookUpAccount(uid_t uid) {
    std::vector<char> buffer;
    passwd entry{};
    passwd* found = nullptr;
    const int rc = withGrowingBuffer(buffer, [&](char* data, std::size_t size) {
        return ::getpwuid_r(uid, &entry, data, size, &found);
    });
    if (rc != 0 || found == nullptr) {
        return std::nullopt;
    }
    return Account{found->pw_name, found->pw_gid};
}

// Every group of `user` (whose primary group is `primary`), through NSS as login would list them.
std::optional<std::vector<gid_t>> groupsOf(const std::string& user, gid_t primary) {
    constexpr int kLimit = 65536;
    int count = 64;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    while (::getgrouplist(user.c_str(), primary, groups.data(), &count) < 0) {
        // The call says how many there are; a count that does not grow would loop for ever.
        if (count <= static_cast<int>(groups.size()) || count > kLimit) {
            return std::nullopt;
        }
        groups.resize(static_cast<std::size_t>(count));
    }
    groups.resize(static_cast<std::size_t>(count));
    return groups;
}

} // namespace

bool countsAsMember(gid_t group, const AccountGroups& account, GidRange systemGids) {
    if (!systemGids.contains(group) || group == account.primary) {
        return false;
    }
    return std::find(account.groups.begin(), account.groups.end(), group) != account.groups.end();
}

std::optional<gid_t> lookUpGroupId(const std::string& group) {
    std::vector<char> buffer;
    struct group entry {};
    struct group* found = nullptr;
    const int rc = withGrowingBuffer(buffer, [&](char* data, std::size_t size) {
        return ::getgrnam_r(group.c_str(), &entry, data, size, &found);
    });
    if (rc != 0 || found == nullptr) {
        return std::nullopt;
    }
    return found->gr_gid;
}

std::optional<std::string> lookUpUserName(uid_t uid) {
    auto account = lookUpAccount(uid);
    if (!account) {
        return std::nullopt;
    }
    return std::move(account->name);
}

std::optional<AccountGroups> lookUpAccountGroups(uid_t uid) {
    const auto account = lookUpAccount(uid);
    if (!account) {
        return std::nullopt;
    }
    auto groups = groupsOf(account->name, account->primary);
    if (!groups) {
        return std::nullopt;
    }
    return AccountGroups{account->primary, std::move(*groups)};
}

bool isGroupMember(uid_t uid, const std::string& group, GidRange systemGids) {
    const auto gid = lookUpGroupId(group);
    if (!gid) {
        return false;
    }
    const auto account = lookUpAccountGroups(uid);
    return account && countsAsMember(*gid, *account, systemGids);
}

} // namespace velmo::protocol
