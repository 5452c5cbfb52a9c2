#include "platform/linux/GroupMembership.h"

#include <algorithm>
#include <grp.h>
#include <pwd.h>
#include <vector>

namespace velmo::platform {

bool isUserInGroup(uid_t uid, const std::string& group) {
    std::vector<char> buf(16384);
    passwd pw{};
    passwd* user = nullptr;
    if (::getpwuid_r(uid, &pw, buf.data(), buf.size(), &user) != 0 || !user) {
        return false;
    }
    const std::string name = user->pw_name;
    const gid_t primary = user->pw_gid;

    std::vector<char> gbuf(16384);
    struct group gr {};
    struct group* found = nullptr;
    if (::getgrnam_r(group.c_str(), &gr, gbuf.data(), gbuf.size(), &found) != 0 || !found) {
        return false;
    }
    const gid_t wanted = found->gr_gid;

    int count = 64;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    while (::getgrouplist(name.c_str(), primary, groups.data(), &count) < 0) {
        if (count <= static_cast<int>(groups.size()) || count > 65536) {
            return false;
        }
        groups.resize(static_cast<std::size_t>(count));
    }
    groups.resize(static_cast<std::size_t>(count));
    return std::find(groups.begin(), groups.end(), wanted) != groups.end();
}

} // namespace velmo::platform
