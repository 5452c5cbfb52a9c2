#pragma once

#include "helpersetup/SetupCore.h"

#include <string>
#include <vector>

namespace velmo::setup {

// The real editor: Debian's addgroup/adduser and systemctl, each by absolute path, with a minimal
// environment and never through a shell. /etc/group is never edited by hand.
class SystemGroupEditor final : public GroupEditor {
public:
    std::optional<gid_t> groupId(const std::string& group) override;
    std::optional<std::string> primaryGroupOwner(gid_t gid) override;
    std::optional<std::string> addSystemGroup(const std::string& group) override;
    std::optional<std::string> addUserToGroup(const std::string& user,
                                              const std::string& group) override;
    std::optional<std::string> enableHelperSocket() override;
};

// Runs argv[0] (an absolute path) with /dev/null as input and a minimal environment; returns an
// error text unless it exits 0.
std::optional<std::string> runTool(const std::vector<std::string>& argv);

} // namespace velmo::setup
