#include "helper/StartupEntryMover.h"

#include "helper/ChangeLog.h"
#include "helper/MoveReplies.h"
#include "helper/SystemUnitControl.h"
#include "protocol/Constants.h"
#include "protocol/OlderCopies.h"
#include "runtime/EntryContent.h"
#include "runtime/Log.h"
#include "runtime/UniqueFd.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <utility>

namespace velmo::helper {
namespace {

using protocol::HelperReply;
using protocol::kCodeRejected;
using runtime::Log;
using runtime::sameEntry;
using runtime::logcat::helper;

bool isSameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string namesOfOneFile(const MovePlan& plan) {
    return plan.fromName + " and " + plan.toName + " are two names of one file";
}

// What lies under one of the entry's older-copy names, beside the copy in the way (`inTheWay`):
// the name itself, never what a link there names.
protocol::KeptName lookAtOlderCopy(int dirFd, const std::string& inTheWay, const std::string& name,
                                   int& error) {
    struct stat kept {};
    if (::fstatat(dirFd, name.c_str(), &kept, AT_SYMLINK_NOFOLLOW) != 0) {
        error = errno;
        return error == ENOENT ? protocol::KeptName::free : protocol::KeptName::unreadable;
    }
    return sameEntry(dirFd, inTheWay, name) ? protocol::KeptName::sameContent
                                            : protocol::KeptName::otherContent;
}

} // namespace

// A paused unit's record belongs to its file wherever it goes, unit-less: a swap keeps the pause
// the user knew, and a paused copy set aside with its entry comes back (by its undo) paused as it
// was, to start on a later Enable only if it ran before its pause.
bool StartupEntryMover::carriesRecord(MovePlan::Kind kind) {
    return kind == MovePlan::Kind::swapSuffix || kind == MovePlan::Kind::pausedCopyAside ||
           kind == MovePlan::Kind::pausedCopyBack;
}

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
    olderKeptAs_.clear(); // only this move's own older copy ever goes back
    runtime::UniqueFd dir(
        ::open(plan.folder->path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir) {
        if (errno == ENOENT) {
            return sourceGone();
        }
        return moveFailed(std::strerror(errno));
    }
    SystemUnitControl units(config_, runner, caller);
    struct stat source {};
    if (::fstatat(dir.get(), plan.fromName.c_str(), &source, AT_SYMLINK_NOFOLLOW) != 0) {
        const int error = errno;
        if (error != ENOENT) {
            return moveFailed(std::strerror(error));
        }
        // Moved already: by an earlier request, which may have been cut short after its rename.
        return plan.folder->systemdUnits ? finishInterrupted(dir.get(), plan, units, turn, caller)
                                         : sourceGone();
    }
    if (!S_ISREG(source.st_mode)) {
        Log::error(helper, "moveLaunchAgentPlist rejected: not a regular file");
        return {kCodeRejected, "Rejected: not a regular file"};
    }
    CopyInTheWay copy = CopyInTheWay::none;
    if (auto refusal = checkDestination(dir.get(), plan, source, copy)) {
        return *refusal;
    }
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
        return moveUnitAside(dir.get(), plan, copy, units, caller);
    }
    return moveEntry(dir.get(), plan, copy, units, caller);
}

// Everything but the pause of a unit: no unit to stop, at most a record to carry along.
HelperReply StartupEntryMover::moveEntry(int dirFd, const MovePlan& plan, CopyInTheWay copy,
                                         SystemUnitControl& units, const PeerCredentials& caller) {
    const bool records = plan.folder->systemdUnits;
    if (records && plan.kind == MovePlan::Kind::removeSuffix) {
        return bringUnitBack(dirFd, plan, units, caller);
    }
    const bool carries = records && carriesRecord(plan.kind);
    const bool ownAhead = carries && clearRecordAhead(dirFd, plan, caller);
    if (auto failure = keepOlderCopy(dirFd, plan, copy, caller)) {
        return *failure;
    }
    if (auto failure = rename(dirFd, plan, copy, caller)) {
        putOlderCopyBack(dirFd, plan, copy, caller);
        return *failure;
    }
    return carries ? afterRename(dirFd, plan, copy, ownAhead, caller) : moved(caller, plan);
}

std::optional<HelperReply> StartupEntryMover::checkDestination(int dirFd, const MovePlan& plan,
                                                               const struct stat& source,
                                                               CopyInTheWay& copy) {
    struct stat dest {};
    if (::fstatat(dirFd, plan.toName.c_str(), &dest, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) {
            return moveFailed(std::strerror(errno));
        }
        copy = CopyInTheWay::none;
        return std::nullopt;
    }
    // A rename between two links of one file changes nothing and still succeeds: the source
    // name would stay, paused in name only, while the reply said it moved.
    if (isSameFile(source, dest)) {
        return moveFailed(namesOfOneFile(plan));
    }
    // Taking a suffix off, or moving a paused copy aside with its entry or back, never replaces
    // anything; nor does any move replace a directory or a link.
    if (plan.kind == MovePlan::Kind::removeSuffix || plan.kind == MovePlan::Kind::pausedCopyAside ||
        plan.kind == MovePlan::Kind::pausedCopyBack || !S_ISREG(dest.st_mode)) {
        return moveFailed("destination exists");
    }
    if (sameEntry(dirFd, plan.fromName, plan.toName)) {
        copy = protocol::planForCopyInTheWay(true, {});
        return std::nullopt;
    }
    int error = 0;
    const auto kept = protocol::findOlderCopies(plan.entryName, [&](const std::string& name) {
        return lookAtOlderCopy(dirFd, plan.toName, name, error);
    });
    if (kept.unreadable) {
        return moveFailed(*kept.unreadable + ": " + std::strerror(error));
    }
    copy = protocol::planForCopyInTheWay(false, kept);
    if (copy == CopyInTheWay::refuse) {
        return moveFailed(plan.toName + " cannot be kept aside: " +
                          protocol::olderCopiesFull(plan.entryName, plan.folder->path));
    }
    return std::nullopt;
}

std::optional<HelperReply> StartupEntryMover::keepOlderCopy(int dirFd, const MovePlan& plan,
                                                            CopyInTheWay copy,
                                                            const PeerCredentials& caller) {
    olderKeptAs_.clear();
    if (copy != CopyInTheWay::setOlderAside) {
        return std::nullopt;
    }
    // The name is the mover's own pick, inside the folder, and never replaces anything: one
    // taken since the checks passes to the next number.
    const auto kept = protocol::keepAsOlderCopy(plan.entryName, [&](const std::string& name) {
        logChange(caller, "moveLaunchAgentPlist: keeping the older copy " + plan.toName + " as " +
                              name + " in " + plan.folder->path);
        return ::renameat2(dirFd, plan.toName.c_str(), dirFd, name.c_str(), RENAME_NOREPLACE) == 0
                   ? 0
                   : errno;
    });
    if (kept.name.empty()) {
        return changeFailed(caller, plan,
                            "cannot keep the older copy " + plan.toName + " aside: " +
                                (kept.error == EEXIST
                                     ? protocol::olderCopiesFull(plan.entryName, plan.folder->path)
                                     : std::string(std::strerror(kept.error))));
    }
    olderKeptAs_ = kept.name;
    syncFolder(dirFd);
    logChange(caller, "moveLaunchAgentPlist: kept the older copy " + plan.toName + " as " +
                          olderKeptAs_ + " in " + plan.folder->path);
    return std::nullopt;
}

// After a move that failed past keeping the older copy: its name was not taken, so it goes back.
void StartupEntryMover::putOlderCopyBack(int dirFd, const MovePlan& plan, CopyInTheWay copy,
                                         const PeerCredentials& caller) {
    if (copy != CopyInTheWay::setOlderAside || olderKeptAs_.empty()) {
        return;
    }
    const std::string older = std::exchange(olderKeptAs_, {});
    logChange(caller,
              "moveLaunchAgentPlist: putting the older copy " + older + " back as " + plan.toName);
    if (::renameat2(dirFd, older.c_str(), dirFd, plan.toName.c_str(), RENAME_NOREPLACE) != 0) {
        logChangeError(caller, "moveLaunchAgentPlist: the older copy stays kept as " + older +
                                   ": " + std::strerror(errno));
        return;
    }
    syncFolder(dirFd);
    logChange(caller,
              "moveLaunchAgentPlist: the older copy " + older + " is back as " + plan.toName);
}

std::optional<HelperReply> StartupEntryMover::rename(int dirFd, const MovePlan& plan,
                                                     CopyInTheWay copy,
                                                     const PeerCredentials& caller) {
    logChange(caller, "moveLaunchAgentPlist: renaming " + plan.fromName + " to " + plan.toName +
                          " in " + plan.folder->path);
    // Only a copy found to hold the same content is written over; whatever else has taken the
    // name since the checks stays.
    const int rc = copy == CopyInTheWay::replaceSame
                       ? ::renameat(dirFd, plan.fromName.c_str(), dirFd, plan.toName.c_str())
                       : ::renameat2(dirFd, plan.fromName.c_str(), dirFd, plan.toName.c_str(),
                                     RENAME_NOREPLACE);
    if (rc != 0) {
        const int error = errno;
        return changeFailed(caller, plan,
                            error == EEXIST ? std::string("destination exists")
                                            : std::string(std::strerror(error)));
    }
    // A link to the source made under the destination name since the checks: the replacing
    // rename did nothing, and the source is still there.
    struct stat from {};
    struct stat to {};
    if (copy == CopyInTheWay::replaceSame &&
        ::fstatat(dirFd, plan.fromName.c_str(), &from, AT_SYMLINK_NOFOLLOW) == 0 &&
        ::fstatat(dirFd, plan.toName.c_str(), &to, AT_SYMLINK_NOFOLLOW) == 0 &&
        isSameFile(from, to)) {
        return changeFailed(caller, plan, namesOfOneFile(plan));
    }
    // The rename reaches the disk before anyone is told of it or systemd reads the folder.
    syncFolder(dirFd);
    logChange(caller, "moveLaunchAgentPlist: renamed " + plan.fromName + " to " + plan.toName);
    return std::nullopt;
}

bool StartupEntryMover::renameBack(int dirFd, const MovePlan& plan, const PeerCredentials& caller) {
    logChange(caller, "moveLaunchAgentPlist: renaming " + plan.toName + " back to " +
                          plan.fromName + " in " + plan.folder->path);
    if (::renameat2(dirFd, plan.toName.c_str(), dirFd, plan.fromName.c_str(), RENAME_NOREPLACE) !=
        0) {
        logChangeError(caller,
                       "moveLaunchAgentPlist: " + plan.toName + " stays: " + std::strerror(errno));
        return false;
    }
    syncFolder(dirFd);
    logChange(caller, "moveLaunchAgentPlist: " + plan.toName + " is back as " + plan.fromName +
                          " in " + plan.folder->path);
    return true;
}

} // namespace velmo::helper
