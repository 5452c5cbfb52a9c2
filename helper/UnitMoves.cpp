// The moves of the mover that stop, reload or start a system unit, and finish one cut short.

#include "helper/ChangeLog.h"
#include "helper/MoveReplies.h"
#include "helper/StartupEntryMover.h"
#include "helper/SystemUnitControl.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace velmo::helper {

using protocol::HelperReply;

namespace {

std::string described(bool wasActive) {
    return wasActive ? "running" : "not running";
}

} // namespace

HelperReply StartupEntryMover::moveUnitAside(int dirFd, const MovePlan& plan, CopyInTheWay copy,
                                             SystemUnitControl& units,
                                             const PeerCredentials& caller) {
    bool wasActive = false;
    if (auto failure = stopForPause(dirFd, plan, copy, units, caller, wasActive)) {
        return *failure;
    }
    if (auto failure = rename(dirFd, plan, copy, caller)) {
        // The unit stays where it was, so it goes back to how it was.
        if (wasActive) {
            units.start(plan.entryName);
        }
        states_.forget(plan.toName);
        putOlderCopyBack(dirFd, plan, copy, caller);
        return *failure;
    }
    return finishPause(plan, units, caller, wasActive);
}

// Up to the stop of a pause, with the record written first: a crash at any later step leaves what
// to finish from. Nothing is stopped unless systemd has said whether the unit is running (or a
// pause cut short recorded it): a unit paused while it keeps running, with its enablement link
// left dangling, would never start again when re-enabled.
std::optional<HelperReply> StartupEntryMover::stopForPause(int dirFd, const MovePlan& plan,
                                                           CopyInTheWay copy,
                                                           SystemUnitControl& units,
                                                           const PeerCredentials& caller,
                                                           bool& wasActive) {
    // A pause asked again after the daemon died part-way keeps the record written before the
    // first stop: it holds the state the user knew, which systemd may no longer show. A copy of
    // other content under the destination name is an older pause, whose record is its own.
    const auto found =
        copy == CopyInTheWay::setOlderAside ? std::nullopt : states_.read(plan.toName);
    const bool resumed = found && found->pausing;
    if (resumed) {
        wasActive = found->wasActive;
        logChange(caller, "unit state: " + plan.toName + " resumes the pause recorded as " +
                              described(wasActive));
    } else {
        const auto active = units.isActive(plan.entryName);
        if (!active) {
            return changeFailed(caller, plan, "systemd did not say whether the unit is running");
        }
        wasActive = *active;
        // The record decides whether the unit starts when this file comes back. One left by an
        // earlier file of this name (put back by hand), or by the copy under the destination
        // name, must never stand in for it, so it goes before that copy does.
        states_.forget(plan.toName);
    }
    if (auto failure = keepOlderCopy(dirFd, plan, copy, caller)) {
        return failure;
    }
    // A pause that cannot be recorded does not happen.
    if (!resumed && !states_.save(plan.toName, {wasActive, true})) {
        putOlderCopyBack(dirFd, plan, copy, caller);
        return changeFailed(caller, plan, "cannot record whether the unit was running");
    }
    if (!resumed) {
        logChange(caller, "unit state: " + plan.toName + " recorded as " + described(wasActive));
    }
    if (!units.stop(plan.entryName)) {
        // Nothing was stopped, so nothing was paused; a record from a pause cut short stays for
        // the next try to finish from.
        if (!resumed) {
            states_.forget(plan.toName);
        }
        putOlderCopyBack(dirFd, plan, copy, caller);
        return changeFailed(caller, plan, "systemd did not stop the unit");
    }
    return std::nullopt;
}

// The file is aside and the unit stopped: systemd reads the folder again, and only then is the
// pause seen through.
HelperReply StartupEntryMover::finishPause(const MovePlan& plan, SystemUnitControl& units,
                                           const PeerCredentials& caller, bool wasActive) {
    // Paused all the same when the reload fails: systemd reads the folder again at the latest
    // when the computer starts.
    units.reload();
    if (!states_.save(plan.toName, {wasActive, false})) {
        logChangeError(caller, "unit state: " + plan.toName + " stays marked as being paused");
    }
    return moved(caller, plan);
}

// A unit's file has its new name, by any move but a pause (which has finishPause): a file brought
// back has its unit reloaded and maybe started, one set aside elsewhere takes its record along.
HelperReply StartupEntryMover::afterRename(const MovePlan& plan, SystemUnitControl& units,
                                           const PeerCredentials& caller) {
    if (plan.kind == MovePlan::Kind::removeSuffix) {
        return bringUnitBack(plan, units, caller);
    }
    if (carriesRecord(plan.kind) && !states_.move(plan.fromName, plan.toName)) {
        // Without its record, the unit will not start when it comes back.
        states_.forget(plan.toName);
        logChangeError(caller, "unit state: the record of " + plan.fromName +
                                   " did not follow it to " + plan.toName);
    }
    return moved(caller, plan);
}

HelperReply StartupEntryMover::bringUnitBack(const MovePlan& plan, SystemUnitControl& units,
                                             const PeerCredentials& caller) {
    // Only what ran before the pause runs again; without a record of this file, nothing starts.
    // The record stays until the start has been asked, so an Enable cut short before it is
    // finished when asked again.
    const auto record = states_.read(plan.fromName);
    const bool start = record && record->wasActive;
    if (!units.reload()) {
        return changeFailed(caller, plan,
                            "systemd did not reload its units; the entry is back in place");
    }
    const bool started = !start || units.start(plan.entryName);
    states_.forget(plan.fromName);
    if (!started) {
        return changeFailed(caller, plan,
                            "systemd did not start the unit; the entry is back in place");
    }
    return moved(caller, plan);
}

// The source is gone. When the daemon died after the rename, the record it left says what
// remained to be done: a pause not yet reloaded, an Enable whose start was not yet asked, a swap
// or a paused copy's move whose record did not yet follow its file. Anything else was done.
HelperReply StartupEntryMover::finishInterrupted(int dirFd, const MovePlan& plan,
                                                 SystemUnitControl& units, const Turn& turn,
                                                 const PeerCredentials& caller) {
    struct stat dest {};
    if (::fstatat(dirFd, plan.toName.c_str(), &dest, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(dest.st_mode)) {
        return sourceGone();
    }
    const bool pause = plan.kind == MovePlan::Kind::addSuffix;
    const auto record = states_.read(pause ? plan.toName : plan.fromName);
    bool unfinished = false;
    switch (plan.kind) {
    case MovePlan::Kind::addSuffix:
        unfinished = record && record->pausing;
        break;
    case MovePlan::Kind::removeSuffix:
        unfinished = record.has_value();
        break;
    case MovePlan::Kind::swapSuffix:
    case MovePlan::Kind::pausedCopyAside:
    case MovePlan::Kind::pausedCopyBack:
        unfinished = record && !states_.read(plan.toName);
        break;
    case MovePlan::Kind::keepOldCopy:
        break;
    }
    if (!unfinished) {
        return sourceGone();
    }
    if (turn) {
        if (auto instead = turn()) {
            return *instead;
        }
    }
    logChange(caller, "moveLaunchAgentPlist: finishing " + plan.fromName + " -> " + plan.toName +
                          ", cut short earlier");
    if (pause) {
        return finishPause(plan, units, caller, record->wasActive);
    }
    return afterRename(plan, units, caller);
}

} // namespace velmo::helper
