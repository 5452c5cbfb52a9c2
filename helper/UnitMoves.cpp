// The moves of the mover that pause a system unit or carry its record along, and finish one cut
// short.

#include "helper/ChangeLog.h"
#include "helper/MoveReplies.h"
#include "helper/StartupEntryMover.h"
#include "helper/SystemUnitControl.h"
#include "protocol/Constants.h"

#include <cerrno>
#include <fcntl.h>
#include <string_view>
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
        // The unit stays where it was, so it goes back to how it was. One that does not start
        // again keeps its record, as an Enable cut short would: the next move of its file knows
        // that it ran.
        if (wasActive && !units.start(plan.entryName)) {
            states_.save(plan.toName, {true, false, true});
        } else {
            dropRecord(plan.toName, caller);
        }
        putOlderCopyBack(dirFd, plan, copy, caller);
        return *failure;
    }
    // From here on, a file found back under its own name beside the record was put back by hand,
    // not left by a pause cut short.
    if (!states_.save(plan.toName, {wasActive, false, false, true})) {
        logChangeError(caller, "unit state: " + plan.toName + " stays marked as before its rename");
    }
    return finishPause(plan, units, caller, wasActive);
}

// Up to the stop of a pause, with the record written first: a crash at any later step leaves what
// to finish from. Nothing is stopped unless systemd has said whether the unit is running (or a
// change cut short recorded it): a unit paused while it keeps running, with its enablement link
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
    const auto cutShort = resumed ? std::nullopt : changeCutShort(dirFd, plan, found);
    if (resumed) {
        // A unit that runs now ran before this pause, whatever the record says: someone started
        // it since the pause was cut short before its stop.
        wasActive = found->wasActive || units.isActive(plan.entryName).value_or(false);
        if (wasActive != found->wasActive && !states_.save(plan.toName, {wasActive, true})) {
            return changeFailed(caller, plan, "cannot record whether the unit was running");
        }
        logChange(caller, "unit state: " + plan.toName + " resumes the pause recorded as " +
                              described(wasActive));
    } else {
        const auto active = units.isActive(plan.entryName);
        if (!active) {
            return changeFailed(caller, plan, "systemd did not say whether the unit is running");
        }
        wasActive = *active || (cutShort && cutShort->state.wasActive);
        if (cutShort) {
            logChange(caller, "unit state: " + plan.toName + " takes over the record of " +
                                  cutShort->name + ", left by a change cut short and recorded as " +
                                  described(cutShort->state.wasActive));
        }
        if (!cutShort || cutShort->name != plan.toName) {
            // The record decides whether the unit starts when this file comes back. One left by
            // an earlier file of this name (put back by hand), or by the copy under the
            // destination name, must never stand in for it, so it goes before that copy does.
            dropRecord(plan.toName, caller);
        }
        dropRecordsOfLinksBack(dirFd, plan, caller);
        dropRecordsOfFilesGone(dirFd, plan, caller);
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
        if (cutShort && cutShort->name != plan.toName) {
            dropRecord(cutShort->name, caller); // what it said lives on in this pause's record
        }
    }
    if (!units.stop(plan.entryName)) {
        // Nothing was stopped, so nothing was paused; a record from a pause or another change
        // cut short stays (or is back) for the next try to finish from.
        if (cutShort) {
            states_.save(cutShort->name, cutShort->state);
        }
        if (!resumed && (!cutShort || cutShort->name != plan.toName)) {
            dropRecord(plan.toName, caller);
        }
        putOlderCopyBack(dirFd, plan, copy, caller);
        return changeFailed(caller, plan, "systemd did not stop the unit");
    }
    return std::nullopt;
}

// The record of another change of this unit's file, cut short with the unit stopped and the file
// in place: an Enable cut short after its rename (under this pause's name or the other suffix), or
// a pause to the other suffix (another member's removal, say) cut short before its rename. What
// ran before it has not been started since, and must not be forgotten. A record of the other
// suffix whose file is there belongs to that file.
std::optional<StartupEntryMover::CutShort>
StartupEntryMover::changeCutShort(int dirFd, const MovePlan& plan,
                                  const std::optional<UnitStateRecord::State>& found) const {
    if (found && found->enabling) {
        return CutShort{plan.toName, *found};
    }
    for (const std::string_view suffix : protocol::kEntrySuffixes) {
        const std::string other = plan.entryName + std::string(suffix);
        struct stat st {};
        if (other == plan.toName ||
            ::fstatat(dirFd, other.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT) {
            continue;
        }
        const auto state = states_.read(other);
        if (state && state->cutShortInPlace()) {
            return CutShort{other, *state};
        }
    }
    return std::nullopt;
}

// A file set aside that is this very file, linked back under its own name by hand, was put back
// by other means, perhaps with the unit left stopped on purpose: its record no longer says
// anything, and must not start the unit when that name is brought back.
void StartupEntryMover::dropRecordsOfLinksBack(int dirFd, const MovePlan& plan,
                                               const PeerCredentials& caller) {
    struct stat self {};
    if (::fstatat(dirFd, plan.fromName.c_str(), &self, AT_SYMLINK_NOFOLLOW) != 0 ||
        self.st_nlink < 2) {
        return;
    }
    for (const std::string_view suffix : protocol::kEntrySuffixes) {
        const std::string other = plan.entryName + std::string(suffix);
        struct stat st {};
        if (other != plan.toName &&
            ::fstatat(dirFd, other.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            st.st_dev == self.st_dev && st.st_ino == self.st_ino) {
            dropRecord(other, caller);
        }
    }
}

// A finished pause's record says something only while its file lies under that name: one whose
// file is gone (put back by hand, and now paused anew) would start the unit when another copy of
// it later comes under that name. Not while a file set aside under another name has no record of
// its own: a swap of suffixes cut short before its record followed its file.
void StartupEntryMover::dropRecordsOfFilesGone(int dirFd, const MovePlan& plan,
                                               const PeerCredentials& caller) {
    const auto lies = [dirFd](const std::string& name) {
        struct stat st {};
        return ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
    };
    for (const std::string_view suffix : protocol::kEntrySuffixes) {
        const std::string other = plan.entryName + std::string(suffix);
        const auto state = other == plan.toName ? std::nullopt : states_.read(other);
        if (!state || state->cutShortInPlace() || state->reloading || lies(other)) {
            continue;
        }
        bool swapCutShort = false;
        for (const std::string_view s : protocol::kEntrySuffixes) {
            const std::string name = plan.entryName + std::string(s);
            swapCutShort = swapCutShort || (name != other && lies(name) && !states_.read(name));
        }
        if (!swapCutShort) {
            logChange(caller, "unit state: the record of " + other + " is stale: no file lies " +
                                  "under that name");
            dropRecord(other, caller);
        }
    }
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

// A unit's file set aside has another name set aside (a swap, or a paused copy's move): its
// record follows it.
HelperReply StartupEntryMover::afterRename(const MovePlan& plan, const PeerCredentials& caller) {
    if (!carriesRecord(plan.kind)) {
        return moved(caller, plan);
    }
    const bool had = states_.read(plan.fromName).has_value();
    auto displaced = states_.read(plan.toName);
    if (displaced && !displaced->cutShortInPlace()) {
        displaced.reset();
    }
    if (!states_.move(plan.fromName, plan.toName)) {
        // Without its record, the unit will not start when it comes back.
        states_.forget(plan.toName);
        logChangeError(caller, "unit state: the record of " + plan.fromName +
                                   " did not follow it to " + plan.toName);
    } else if (had) {
        logChange(caller,
                  "unit state: the record of " + plan.fromName + " follows it to " + plan.toName);
    }
    if (displaced) {
        keepCutShortRecord(plan, *displaced, caller);
    }
    return moved(caller, plan);
}

// A record under the destination's name marked by a pause or an Enable cut short belongs to the
// unit's file under its own name, not to any file of that name: the pause died before its rename,
// the Enable after its own. Replaced by the record of the file coming in, it would take with it
// the only note that the unit ran, so it goes under the entry's other name set aside, free now,
// where the next change of the unit finds it.
void StartupEntryMover::keepCutShortRecord(const MovePlan& plan, UnitStateRecord::State record,
                                           const PeerCredentials& caller) {
    for (const std::string_view suffix : protocol::kEntrySuffixes) {
        const std::string other = plan.entryName + std::string(suffix);
        struct stat st {};
        if (other == plan.toName || states_.read(other) ||
            ::lstat((plan.folder->path + "/" + other).c_str(), &st) == 0 || errno != ENOENT) {
            continue;
        }
        if (states_.save(other, record)) {
            logChange(caller, "unit state: the record of " + plan.toName +
                                  ", left by a change cut short, moves to " + other);
            return;
        }
    }
    logChangeError(caller, "unit state: the record of " + plan.toName +
                               ", left by a change cut short, has nowhere to go");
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
    if (plan.kind == MovePlan::Kind::removeSuffix) {
        return finishEnable(dirFd, plan, units, turn, caller);
    }
    const bool pause = plan.kind == MovePlan::Kind::addSuffix;
    const auto record = states_.read(pause ? plan.toName : plan.fromName);
    const bool unfinished = pause ? record && (record->pausing || record->reloading)
                                  : record && !states_.read(plan.toName);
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
    return afterRename(plan, caller);
}

} // namespace velmo::helper
