#include "helper/StartupEntryMover.h"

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

} // namespace

StartupEntryMover::StartupEntryMover(const ServiceConfig& config, ToolRunner& runner)
    : config_(config), runner_(runner), states_(config.stateFolder) {}

HelperReply StartupEntryMover::move(const std::string& from, const std::string& to) {
    const MoveCheck check = checkMove(from, to, config_.startupFolders);
    if (!check.plan) {
        Log::error(helper, check.logLine);
        return check.rejection;
    }
    return move(*check.plan, runner_);
}

HelperReply StartupEntryMover::move(const MovePlan& plan, ToolRunner& runner, const Turn& turn) {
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
    SystemUnitControl units(config_, runner);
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
        return moveUnitAside(dir.get(), plan, units);
    }
    if (auto failure = rename(dir.get(), plan)) {
        return *failure;
    }
    if (plan.folder->systemdUnits && plan.kind == MovePlan::Kind::removeSuffix) {
        units.reload();
        // Only what ran before the pause runs again; without a record, nothing is started.
        if (states_.wasActive(plan.entryName)) {
            units.start(plan.entryName);
        }
        states_.forget(plan.entryName);
    }
    Log::info(helper, "moveLaunchAgentPlist ok");
    return {0, "Moved"};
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

std::optional<HelperReply> StartupEntryMover::rename(int dirFd, const MovePlan& plan) {
    int rc = 0;
    if (plan.kind == MovePlan::Kind::removeSuffix) {
        rc =
            ::renameat2(dirFd, plan.fromName.c_str(), dirFd, plan.toName.c_str(), RENAME_NOREPLACE);
    } else {
        rc = ::renameat(dirFd, plan.fromName.c_str(), dirFd, plan.toName.c_str());
    }
    if (rc != 0) {
        const int error = errno;
        return moveFailed(error == EEXIST ? std::string("destination exists")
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
                                             SystemUnitControl& units) {
    const bool wasActive = units.isActive(plan.entryName);
    // The record decides whether the unit starts when it comes back. A record left by an earlier
    // pause (one undone by hand) must never stand in for this one, so it goes first; and a pause
    // that cannot be recorded does not happen.
    states_.forget(plan.entryName);
    if (!states_.save(plan.entryName, wasActive)) {
        return moveFailed("cannot record whether the unit was running");
    }
    units.stop(plan.entryName);
    if (auto failure = rename(dirFd, plan)) {
        // The unit stays where it was, so it goes back to how it was.
        if (wasActive) {
            units.start(plan.entryName);
        }
        states_.forget(plan.entryName);
        return *failure;
    }
    units.reload();
    Log::info(helper, "moveLaunchAgentPlist ok");
    return {0, "Moved"};
}

} // namespace velmo::helper
