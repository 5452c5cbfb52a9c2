#pragma once

#include "protocol/SystemGroupRange.h"

#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>

namespace velmo::setup {

// Whose primary group a gid is, after a look through every account.
struct PrimaryGroupOwner {
    std::optional<std::string> owner; // the first account found whose primary group it is
    std::optional<std::string> error; // why the accounts could not all be read
    bool operator==(const PrimaryGroupOwner&) const = default;
};

// What approving the helper changes on the system, behind an interface so tests never touch the
// host's groups or units.
class GroupEditor {
public:
    virtual ~GroupEditor() = default;
    // The group's gid, nullopt when there is no such group.
    virtual std::optional<gid_t> groupId(const std::string& group) = 0;
    // The name of an account whose primary group is `gid`, nullopt when there is none; an error
    // when the accounts could not all be read, as then no one can say there is none.
    virtual PrimaryGroupOwner primaryGroupOwner(gid_t gid) = 0;
    // Each returns an error text, or nullopt on success.
    virtual std::optional<std::string> addSystemGroup(const std::string& group) = 0;
    virtual std::optional<std::string> addUserToGroup(const std::string& user,
                                                      const std::string& group) = 0;
    virtual std::optional<std::string> enableHelperSocket() = 0;
};

// Exit codes of velmo-helper-setup (sysexits values), one for each refusal.
enum class SetupExit : int {
    ok = 0,
    usage = 64,              // EX_USAGE: anything but "approve"
    badUid = 65,             // EX_DATAERR: PKEXEC_UID is not a user id
    unknownUser = 67,        // EX_NOUSER: no user has that id
    forRoot = 69,            // EX_UNAVAILABLE: root needs no approval
    toolFailed = 70,         // EX_SOFTWARE: addgroup, adduser or systemctl failed
    untrustedGroup = 72,     // EX_OSFILE: a group velmo exists that is no system group of its own
    accountsUnreadable = 74, // EX_IOERR: the accounts could not all be read to check it
    notRoot = 77,            // EX_NOPERM: not running as root
    notThroughPkexec = 78,   // EX_CONFIG: PKEXEC_UID is not set
};

struct SetupResult {
    SetupExit exit = SetupExit::ok;
    std::string message;
    bool operator==(const SetupResult&) const = default;
};

struct SetupEnvironment {
    uid_t effectiveUid = 0;
    // PKEXEC_UID as given, unset when absent.
    std::optional<std::string> pkexecUid;
    // Looks a uid up in the user database; nullopt when there is no such user.
    std::function<std::optional<std::string>(uid_t)> userName;
    // SYS_GID_MIN..SYS_GID_MAX of login.defs.
    protocol::GidRange systemGids;
};

inline constexpr const char* kHelperGroup = "velmo";

// `velmo-helper-setup approve`: grants the user who ran pkexec the right to talk to the helper
// and enables its socket. The user comes only from PKEXEC_UID, never from the command line. A
// group velmo that already exists is used only if it is a real system group: a gid in the system
// range that is no account's primary group (a user named velmo has a group velmo of its own, and
// would be a member without approval).
SetupResult runSetup(int argc, const char* const* argv, const SetupEnvironment& env,
                     GroupEditor& editor);

} // namespace velmo::setup
