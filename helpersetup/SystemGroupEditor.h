#pragma once

#include "helpersetup/SetupCore.h"

#include <cstddef>
#include <functional>
#include <pwd.h>
#include <string>
#include <vector>

namespace velmo::setup {

// The real editor: Debian's addgroup/adduser and systemctl, each by absolute path, with a minimal
// environment and never through a shell. /etc/group is never edited by hand.
class SystemGroupEditor final : public GroupEditor {
public:
    std::optional<gid_t> groupId(const std::string& group) override;
    PrimaryGroupOwner primaryGroupOwner(gid_t gid) override;
    std::optional<std::string> addSystemGroup(const std::string& group) override;
    std::optional<std::string> addUserToGroup(const std::string& user,
                                              const std::string& group) override;
    std::optional<std::string> enableHelperSocket() override;
};

// Reads the next account into `pw`, its strings into the `size` bytes at `buffer`, and points
// `found` at it, as getpwent_r does: 0 with `found` set for an account; ENOENT, or 0 with `found`
// null, at the end of the list; ERANGE while the account does not fit; another error number when
// the accounts cannot be read.
using NextAccount = std::function<int(passwd* pw, char* buffer, std::size_t size, passwd** found)>;

// Reads the accounts `next` gives, to the end of the list, for one whose primary group is `gid`.
// Any error but the end of the list makes the answer an error: an account that could not be read
// could be the very one.
PrimaryGroupOwner findPrimaryGroupOwner(gid_t gid, const NextAccount& next);

// Runs argv[0] (an absolute path) with /dev/null as input and a minimal environment; returns an
// error text unless it exits 0.
std::optional<std::string> runTool(const std::vector<std::string>& argv);

} // namespace velmo::setup
