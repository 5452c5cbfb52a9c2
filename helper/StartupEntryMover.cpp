#include "helper/StartupEntryMover.h"

#include "helper/ChangeLog.h"
#include "helper/SystemUnitControl.h"
#include "protocol/Constants.h"
#include "runtime/Log.h"
#include "runtime/UniqueFd.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace velmo::helper {
namespace {

using protocol::HelperReply;
using protocol::kCodeRejected;
using runtime::Log;
using runtime::logcat::helper;

HelperReply sourceGone() {
    Log::info(helper, "moveLaunchAgentPlist: source missing, treating as no-op");
    return {0, "Source already gone"};
}

HelperReply moveFailed(const std::string& reason) {
    Log::error(helper, "moveLaunchAgentPlist failed: " + reason);
    return {kCodeRejected, "Move failed: " + reason};
}

// A move that had begun to change something (a unit stopped, a file renamed) when it failed.
HelperReply changeFailed(const PeerCredentials& caller, const MovePlan& plan,
                         const std::string& reason) {
    logChangeError(caller, "moveLaunchAgentPlist failed: " + plan.fromName + ": " + reason);
    return {kCodeRejected, "Move failed: " + reason};
}

HelperReply moved(const PeerCredentials& caller, const MovePlan& plan) {
    logChange(caller, "moveLaunchAgentPlist ok: " + plan.fromName + " -> " + plan.toName + " in " +
                          plan.folder->path);
    return {0, "Moved"};
}

} // namespace

StartupEntryMover::StartupEntryMover(const ServiceConfig& config, ToolRunner& runner)
    : config_(config), runner_(runner), states_(config.stateFolder) {}

HelperReply StartupEntryMover::move(const std::string& from, const std::string& to,
                                    const PeerCredentials& caller) {
    const MoveCheck check = checkMove(from, to, config_.startupFolders);
    if (!check.plan) {
        Log::error(helper, check.logLine);
        return check.rejection;
    }
    return move(*check.plan, runner_, {}, caller);
}

HelperReply StartupEntryMover::move(const MovePlan& plan, ToolRunner& runner, const Turn& turn,
                                    const PeerCredentials& caller) {
    runtime::UniqueFd dir(
        ::open(plan.folder->path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir) {
        if (errno == ENOENT) {
            return sourceGone();
        }
        return moveFailed(std::strerror(errno));
    }
    struct stat source {};
    if (::fstatat(dir.get(), plan.fromName.c_str(), &source, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) {
            return sourceGone();
        }
        return moveFailed(std::strerror(errno));
    }
    if (!S_ISREG(source.st_mode)) {
        Log::error(helper, "moveLaunchAgentPlist rejected: not a regular file");
        return {kCodeRejected, "Rejected: not a regular file"};
    }
    if (auto refusal = checkDestination(dir.get(), plan)) {
        return *refusal;
    }
    SystemUnitControl units(config_, runner, caller);
    const bool unitAside = plan.folder->systemdUnits && plan.kind == MovePlan::Kind::addSuffix;
    if (unitAside) {
        if (auto refusal = units.refuseMovingAside(dir.get(), plan.entryName, source)) {
            return *refusal;
        }
    }
    if (turn) {
        if (auto instead = turn()) {
            return *instead;
        }
    }
    if (unitAside) {
        return moveUnitAside(dir.get(), plan, units, caller);
    }
    if (auto failure = rename(dir.get(), plan, caller)) {
        return *failure;
    }
    if (plan.folder->systemdUnits && plan.kind == MovePlan::Kind::removeSuffix) {
        return bringUnitBack(plan, units, caller);
    }
    if (plan.folder->systemdUnits && !states_.move(plan.fromName, plan.toName)) {
        // A swap between suffixes: without its record, the unit will not start when it comes back.
        states_.forget(plan.toName);
        logChangeError(caller, "unit state: the record of " + plan.fromName +
                                   " did not follow it to " + plan.toName);
    }
    return moved(caller, plan);
}

std::optional<HelperReply> StartupEntryMover::checkDestination(int dirFd, const MovePlan& plan) {
    struct stat dest {};
    if (::fstatat(dirFd, plan.toName.c_str(), &dest, AT_SYMLINK_NOFOLLOW) == 0) {
        // Only our own old backup may be replaced, and only when a suffix goes on.
        if (plan.kind == MovePlan::Kind::removeSuffix || !S_ISREG(dest.st_mode)) {
            return moveFailed("destination exists");
        }
    } else if (errno != ENOENT) {
        return moveFailed(std::strerror(errno));
    }
    return std::nullopt;
}

std::optional<HelperReply> StartupEntryMover::rename(int dirFd, const MovePlan& plan,
                                                     const PeerCredentials& caller) {
    int rc = 0;
    if (plan.kind == MovePlan::Kind::removeSuffix) {
        rc =
            ::renameat2(dirFd, plan.fromName.c_str(), dirFd, plan.toName.c_str(), RENAME_NOREPLACE);
    } else {
        rc = ::renameat(dirFd, plan.fromName.c_str(), dirFd, plan.toName.c_str());
    }
    if (rc != 0) {
        const int error = errno;
        return changeFailed(caller, plan,
                            error == EEXIST ? std::string("destination exists")
                                            : std::string(std::strerror(error)));
    }
    // The rename reaches the disk before anyone is told of it or systemd reads the folder.
    if (::fsync(dirFd) != 0) {
        Log::error(helper, std::string("moveLaunchAgentPlist: fsync of the folder failed: ") +
                               std::strerror(errno));
    }
    return std::nullopt;
}

HelperReply StartupEntryMover::moveUnitAside(int dirFd, const MovePlan& plan,
                                             SystemUnitControl& units,
                                             const PeerCredentials& caller) {
    // Nothing changes unless systemd answers: a unit paused while it keeps running, with its
    // enablement link left dangling, would never start again when re-enabled.
    const auto wasActive = units.isActive(plan.entryName);
    if (!wasActive) {
        return changeFailed(caller, plan, "systemd did not say whether the unit is running");
    }
    if (!units.stop(plan.entryName)) {
        return changeFailed(caller, plan, "systemd did not stop the unit");
    }
    // The record decides whether the unit starts when this file comes back. One left by an
    // earlier file of this name (put back by hand) must never stand in for it, so it goes first;
    // and a pause that cannot be recorded does not happen.
    states_.forget(plan.toName);
    if (!states_.save(plan.toName, *wasActive)) {
        if (*wasActive) {
            units.start(plan.entryName);
        }
        return changeFailed(caller, plan, "cannot record whether the unit was running");
    }
    logChange(caller, "unit state: " + plan.toName + " recorded as " +
                          (*wasActive ? "running" : "not running"));
    if (auto failure = rename(dirFd, plan, caller)) {
        // The unit stays where it was, so it goes back to how it was.
        if (*wasActive) {
            units.start(plan.entryName);
        }
        states_.forget(plan.toName);
        return *failure;
    }
    // Paused all the same: the unit is stopped and its file aside, and systemd reads the folder
    // again at the latest when the computer starts.
    units.reload();
    return moved(caller, plan);
}

HelperReply StartupEntryMover::bringUnitBack(const MovePlan& plan, SystemUnitControl& units,
                                             const PeerCredentials& caller) {
    // Only what ran before the pause runs again; without a record of this file, nothing starts.
    const bool start = states_.wasActive(plan.fromName);
    states_.forget(plan.fromName);
    if (!units.reload()) {
        return changeFailed(caller, plan,
                            "systemd did not reload its units; the entry is back in place");
    }
    if (start && !units.start(plan.entryName)) {
        return changeFailed(caller, plan,
                            "systemd did not start the unit; the entry is back in place");
    }
    return moved(caller, plan);
}

} // namespace velmo::helper
