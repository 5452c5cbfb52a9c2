#include "helpersetup/SetupCore.h"

#include <charconv>
#include <string_view>

namespace velmo::setup {
namespace {

std::optional<uid_t> parseUid(const std::string& text) {
    if (text.empty() || text.size() > 10) {
        return std::nullopt;
    }
    unsigned long value = 0;
    const auto* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || value > 0xfffffffeUL) {
        return std::nullopt;
    }
    return static_cast<uid_t>(value);
}

SetupResult fail(SetupExit code, std::string message) {
    return {code, std::move(message)};
}

std::optional<SetupResult> refuseExistingGroup(gid_t gid, protocol::GidRange systemGids,
                                               GroupEditor& editor) {
    const std::string fix = "; remove or renumber it, then approve again";
    if (!systemGids.contains(gid)) {
        return fail(SetupExit::untrustedGroup,
                    "the existing group velmo (gid " + std::to_string(gid) +
                        ") is not a system group (" + std::to_string(systemGids.min) + "-" +
                        std::to_string(systemGids.max) + ")" + fix);
    }
    const auto found = editor.primaryGroupOwner(gid);
    if (found.owner) {
        return fail(SetupExit::untrustedGroup,
                    "the existing group velmo is the primary group of " + *found.owner + fix);
    }
    // An account that could not be read could be the very one whose primary group it is.
    if (found.error) {
        return fail(SetupExit::accountsUnreadable,
                    "cannot tell whether the existing group velmo is an account's primary group: "
                    "the accounts could not all be read (" +
                        *found.error + "); approve again once they can");
    }
    return std::nullopt;
}

} // namespace

SetupResult runSetup(int argc, const char* const* argv, const SetupEnvironment& env,
                     GroupEditor& editor) {
    if (argc != 2 || std::string_view(argv[1]) != "approve") {
        return fail(SetupExit::usage, "usage: velmo-helper-setup approve");
    }
    if (env.effectiveUid != 0) {
        return fail(SetupExit::notRoot, "velmo-helper-setup must run as root through pkexec");
    }
    if (!env.pkexecUid) {
        return fail(SetupExit::notThroughPkexec,
                    "velmo-helper-setup must be started through pkexec (PKEXEC_UID is not set)");
    }
    const auto uid = parseUid(*env.pkexecUid);
    if (!uid) {
        return fail(SetupExit::badUid, "PKEXEC_UID is not a user id");
    }
    if (*uid == 0) {
        return fail(SetupExit::forRoot, "root needs no approval");
    }
    const auto user = env.userName ? env.userName(*uid) : std::nullopt;
    if (!user || user->empty()) {
        return fail(SetupExit::unknownUser, "no user has the id " + std::to_string(*uid));
    }
    if (const auto gid = editor.groupId(kHelperGroup)) {
        if (auto refusal = refuseExistingGroup(*gid, env.systemGids, editor)) {
            return *refusal;
        }
    } else if (auto err = editor.addSystemGroup(kHelperGroup)) {
        return fail(SetupExit::toolFailed, "could not create the group velmo: " + *err);
    }
    if (auto err = editor.addUserToGroup(*user, kHelperGroup)) {
        return fail(SetupExit::toolFailed, "could not add " + *user + " to velmo: " + *err);
    }
    if (auto err = editor.enableHelperSocket()) {
        return fail(SetupExit::toolFailed, "could not enable the helper: " + *err);
    }
    return {SetupExit::ok, *user + " may now use Velmo's helper"};
}

} // namespace velmo::setup
