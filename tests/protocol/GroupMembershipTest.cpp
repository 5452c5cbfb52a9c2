#include "protocol/GroupMembership.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace velmo::protocol {
namespace {

TEST(GroupMembershipTest, OnlySupplementaryMembershipOfASystemGroupCounts) {
    const GidRange system{100, 999};
    struct Case {
        const char* name;
        gid_t group;
        AccountGroups account; // the primary group, then every group getgrouplist lists
        bool member;
    };
    const Case cases[] = {
        {"listed in a system group", 996, {1000, {1000, 27, 996}}, true},
        {"not listed", 996, {1000, {1000, 27}}, false},
        {"a system group as the primary group", 996, {996, {996}}, false},
        {"a system group as the primary group, listed too", 996, {996, {996, 996}}, false},
        {"a user's own group as the primary group", 1002, {1002, {1002}}, false},
        {"listed in a group outside the range", 1500, {1000, {1000, 1500}}, false},
        {"listed in root's group", 0, {1000, {1000, 0}}, false},
        {"at the range's lower end", 100, {1000, {1000, 100}}, true},
        {"at the range's upper end", 999, {1000, {1000, 999}}, true},
        {"just above the range", 1000, {1001, {1001, 1000}}, false},
        {"no groups at all", 996, {1000, {}}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(countsAsMember(c.group, c.account, system), c.member) << c.name;
    }
}

// The host's own databases, read-only: root is there on every system, and its primary group is
// root's group.
TEST(GroupMembershipTest, ReadsTheUserAndGroupDatabases) {
    EXPECT_EQ(lookUpGroupId("root"), gid_t{0});
    EXPECT_EQ(lookUpUserName(0), "root");
    const auto root = lookUpAccountGroups(0);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->primary, gid_t{0});
    EXPECT_NE(std::find(root->groups.begin(), root->groups.end(), gid_t{0}), root->groups.end());

    // Root's primary group, even with the range stretched to take it in, is no membership.
    EXPECT_FALSE(isGroupMember(0, "root", {0, 999}));
    EXPECT_FALSE(isGroupMember(0, "no-such-group-velmo-test", {0, 999}));
    EXPECT_FALSE(isGroupMember(4123456789U, "root", {0, 999}));
    EXPECT_EQ(lookUpGroupId("no-such-group-velmo-test"), std::nullopt);
    EXPECT_EQ(lookUpAccountGroups(4123456789U), std::nullopt);
}

TEST(GroupMembershipTest, ALookUpThatNeedsMoreRoomGetsIt) {
    struct Case {
        const char* name;
        std::size_t needed;
        int result;
    };
    const Case cases[] = {
        {"fits at once", 100, 0},
        {"a large group, past 16 KiB", 40 * 1024, 0},
        {"just under the limit", std::size_t{1} << 20, 0},
        {"past the limit", (std::size_t{1} << 20) + 1, ERANGE},
    };
    for (const auto& c : cases) {
        std::vector<char> buffer;
        int calls = 0;
        const int rc = withGrowingBuffer(buffer, [&](char*, std::size_t size) {
            ++calls;
            return size >= c.needed ? 0 : ERANGE;
        });
        EXPECT_EQ(rc, c.result) << c.name;
        EXPECT_LE(calls, 12) << c.name;
    }
    // Any other failure ends it at once.
    std::vector<char> buffer;
    int calls = 0;
    EXPECT_EQ(withGrowingBuffer(buffer,
                                [&](char*, std::size_t) {
                                    ++calls;
                                    return EIO;
                                }),
              EIO);
    EXPECT_EQ(calls, 1);
}

} // namespace
} // namespace velmo::protocol
