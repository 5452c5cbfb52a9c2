// The moves of the mover that pause a system unit, and finish one cut short.

#include "helper/ChangeLog.h"
#include "helper/MoveReplies.h"
#include "helper/StartupEntryMover.h"
#include "helper/SystemUnitControl.h"
#include "protocol/Constants.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>

namespace velmo::helper {

using protocol::HelperReply;

namespace {

std::string described(bool wasActive) {
    return wasActive ? "running" : "not running";
}

UnitStateRecord::State withActive(UnitStateRecord::State state, bool wasActive) {
    state.wasActive = wasActive;
    return state;
}

bool liesUnder(int dirFd, const std::string& name) {
    struct stat st {};
    return ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
}

} // namespace

HelperReply StartupEntryMover::moveUnitAside(int dirFd, const MovePlan& plan, CopyInTheWay copy,
                                             SystemUnitControl& units,
                                             const PeerCredentials& caller) {
    const auto source = factsOf(dirFd, plan.fromName);
    if (!source) {
        return moveFailed(std::strerror(errno));
    }
    bool wasActive = false;
    if (auto failure =
            stopForPause(dirFd, plan, copy, units, caller, source->identity, wasActive)) {
        return *failure;
    }
    const State record{wasActive, false, false, true, source->identity, caller.uid};
    if (auto failure = rename(dirFd, plan, copy, caller)) {
        // The unit stays where it was, so it goes back to how it was.
        putUnitBack(plan, units, caller, record);
        putOlderCopyBack(dirFd, plan, copy, caller);
        return *failure;
    }
    // From here on, a file found back under its own name beside the record was put back by hand,
    // not left by a pause cut short; a pause whose record cannot say so is not made.
    if (!saveRecord(plan.toName, record, caller)) {
        return takePauseBack(dirFd, plan, copy, units, caller, record);
    }
    return finishPause(plan, units, caller, record);
}

// Up to the stop of a pause, with the record written first: a crash at any later step leaves what
// to finish from. Nothing is stopped unless systemd has said whether the unit is running (or a
// change cut short recorded it): a unit paused while it keeps running, with its enablement link
// left dangling, would never start again when re-enabled.
std::optional<HelperReply>
StartupEntryMover::stopForPause(int dirFd, const MovePlan& plan, CopyInTheWay copy,
                                SystemUnitControl& units, const PeerCredentials& caller,
                                const FileIdentity& file, bool& wasActive) {
    // A pause asked again after the daemon died part-way keeps the record written before the
    // first stop: it holds the state the user knew, which systemd may no longer show. A copy of
    // other content under the destination name is an older pause, whose record is its own; a
    // mark of a change cut short of another file than this one says nothing of it.
    std::optional<State> found;
    if (copy != CopyInTheWay::setOlderAside) {
        found = states_.read(plan.toName);
        if (found && found->cutShortInPlace()) {
            found = recordOf(dirFd, plan.toName, plan.fromName, caller);
        }
    }
    const auto resumed = found && found->pausing ? found : std::nullopt;
    const auto taken = resumed ? std::nullopt : changeCutShort(dirFd, plan, found, caller);
    const State pausing{false, true, false, false, file, caller.uid};
    if (resumed) {
        // A unit that runs now ran before this pause, whatever the record says: someone started
        // it since the pause was cut short before its stop.
        wasActive = resumed->wasActive || units.isActive(plan.entryName).value_or(false);
        if (wasActive != resumed->wasActive &&
            !saveRecord(plan.toName, withActive(pausing, wasActive), caller)) {
            return changeFailed(caller, plan, "cannot record whether the unit was running");
        }
        logChange(caller, "unit state: " + plan.toName + " resumes the pause recorded as " +
                              described(wasActive));
    } else {
        if (auto failure = beginPause(dirFd, plan, units, caller, taken, wasActive)) {
            return failure;
        }
        if (auto failure = keepOlderCopy(dirFd, plan, copy, caller)) {
            return failure;
        }
        // A pause that cannot be recorded does not happen.
        if (!saveRecord(plan.toName, withActive(pausing, wasActive), caller)) {
            putOlderCopyBack(dirFd, plan, copy, caller);
            return changeFailed(caller, plan, "cannot record whether the unit was running");
        }
    }
    if (!units.stop(plan.entryName)) {
        // Nothing was stopped, so nothing was paused. A pause asked again is called off by that
        // answer: its unit is to run as it did before, which the next move of its file or the
        // next daemon sees to (a pause cut short would be finished, against the answer). A
        // record of another change cut short, taken over, is as it was.
        if (resumed && wasActive) {
            restoreRecord(plan.toName, {true, false, true, false, file, caller.uid}, caller);
        } else if (taken && taken->name == plan.toName) {
            restoreRecord(plan.toName, taken->state, caller);
        } else {
            dropRecord(plan.toName, caller);
        }
        putOlderCopyBack(dirFd, plan, copy, caller);
        return changeFailed(caller, plan, "systemd did not stop the unit");
    }
    // What the records of other changes cut short said lives on in this pause's record.
    if (taken && taken->name != plan.toName) {
        dropRecord(taken->name, caller);
    }
    dropRecordsTakenOver(dirFd, plan, caller);
    return std::nullopt;
}

// A pause not asked before: whether the unit runs, and what becomes of the records of its names.
std::optional<HelperReply> StartupEntryMover::beginPause(int dirFd, const MovePlan& plan,
                                                         SystemUnitControl& units,
                                                         const PeerCredentials& caller,
                                                         const std::optional<OtherChange>& taken,
                                                         bool& wasActive) {
    const auto active = units.isActive(plan.entryName);
    if (!active) {
        return changeFailed(caller, plan, "systemd did not say whether the unit is running");
    }
    wasActive = *active || (taken && taken->state.wasActive);
    if (taken) {
        logChange(caller, "unit state: " + plan.toName + " takes over the record of " +
                              taken->name + ", left by a change cut short and recorded as " +
                              described(taken->state.wasActive));
    }
    if (!taken || taken->name != plan.toName) {
        // The record decides whether the unit starts when this file comes back. One left by an
        // earlier file of this name (put back by hand), or by the copy under the destination
        // name, must never stand in for it, so it goes before that copy does.
        dropRecord(plan.toName, caller);
    }
    dropRecordsOfLinksBack(dirFd, plan, caller);
    dropRecordsOfFilesGone(dirFd, plan, caller);
    return std::nullopt;
}

// The record of another change of this unit's file, cut short with the unit stopped and the file
// in place: an Enable cut short after its rename (under this pause's name or the other suffix), or
// a pause to the other suffix (another member's removal, say) cut short before its rename. What
// ran before it has not been started since, and must not be forgotten. A record of the other
// suffix whose file is there belongs to that file.
std::optional<StartupEntryMover::OtherChange>
StartupEntryMover::changeCutShort(int dirFd, const MovePlan& plan,
                                  const std::optional<State>& found,
                                  const PeerCredentials& caller) {
    if (found && found->enabling) {
        return OtherChange{plan.toName, *found};
    }
    for (const std::string_view suffix : protocol::kEntrySuffixes) {
        const std::string other = plan.entryName + std::string(suffix);
        if (other == plan.toName || liesUnder(dirFd, other)) {
            continue;
        }
        const auto state = states_.read(other);
        if (state && state->cutShortInPlace()) {
            if (auto own = recordOf(dirFd, other, plan.fromName, caller)) {
                return OtherChange{other, *own};
            }
        }
    }
    return std::nullopt;
}

// Left behind by a daemon that died between this pause's stop and its drop of what it took over:
// a mark under another name set aside of a change of this very file cut short in place.
void StartupEntryMover::dropRecordsTakenOver(int dirFd, const MovePlan& plan,
                                             const PeerCredentials& caller) {
    for (const std::string_view suffix : protocol::kEntrySuffixes) {
        const std::string other = plan.entryName + std::string(suffix);
        const auto state = other == plan.toName ? std::nullopt : states_.read(other);
        if (state && state->file && state->cutShortInPlace() && !liesUnder(dirFd, other) &&
            describes(dirFd, other, *state, plan.fromName)) {
            dropRecord(other, caller);
        }
    }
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
    for (const std::string_view suffix : protocol::kEntrySuffixes) {
        const std::string other = plan.entryName + std::string(suffix);
        const auto state = other == plan.toName ? std::nullopt : states_.read(other);
        if (!state || state->cutShortInPlace() || state->reloading || liesUnder(dirFd, other)) {
            continue;
        }
        bool swapCutShort = false;
        for (const std::string_view s : protocol::kEntrySuffixes) {
            const std::string name = plan.entryName + std::string(s);
            swapCutShort =
                swapCutShort || (name != other && liesUnder(dirFd, name) && !states_.read(name));
        }
        if (!swapCutShort) {
            logChange(caller, "unit state: the record of " + other + " is stale: no file lies " +
                                  "under that name");
            dropRecord(other, caller);
        }
    }
}

// A pause that did not happen, its file in place: the unit runs again if it ran. One that does
// not start again keeps a record that it ran and is to run, as an Enable cut short after its
// rename would: the next move of its file, or the next daemon, starts it.
void StartupEntryMover::putUnitBack(const MovePlan& plan, SystemUnitControl& units,
                                    const PeerCredentials& caller, const State& record) {
    if (record.wasActive && !units.start(plan.entryName)) {
        State toRun = record;
        toRun.pausing = toRun.reloading = false;
        toRun.enabling = true;
        restoreRecord(plan.toName, toRun, caller);
        return;
    }
    dropRecord(plan.toName, caller);
}

// The file is aside and the unit stopped, but the record still says the rename is to come: beside
// a file put back by hand later, that would read as a pause cut short before its rename, and an
// Enable would start the unit the administrator left stopped. The pause does not stand.
HelperReply StartupEntryMover::takePauseBack(int dirFd, const MovePlan& plan, CopyInTheWay copy,
                                             SystemUnitControl& units,
                                             const PeerCredentials& caller, const State& record) {
    const std::string why = "cannot record that " + plan.toName + " is paused";
    if (!renameBack(dirFd, plan, caller)) {
        // Its mark stays false: it goes, and with it the note that the unit ran.
        dropRecordOfRunning(plan.toName, record.wasActive, caller);
        return changeFailed(caller, plan,
                            why + "; it stays paused, and will not start when enabled");
    }
    putUnitBack(plan, units, caller, record);
    putOlderCopyBack(dirFd, plan, copy, caller);
    return changeFailed(caller, plan, why + "; the entry is back in place");
}

// The file is aside and the unit stopped: systemd reads the folder again, and only then is the
// pause seen through.
HelperReply StartupEntryMover::finishPause(const MovePlan& plan, SystemUnitControl& units,
                                           const PeerCredentials& caller, State record) {
    // Paused all the same when the reload fails: systemd reads the folder again at the latest
    // when the computer starts.
    units.reload();
    record.pausing = record.reloading = false;
    // A record that cannot drop its mark still says the file is paused, as it is: whoever
    // finishes it next only asks one more reload.
    saveRecord(plan.toName, record, caller);
    return moved(caller, plan);
}

// The source is gone. When the daemon died after the rename, the record it left says what
// remained to be done: a pause not yet reloaded, an Enable whose start was not yet asked, a swap
// or a paused copy's move whose record did not yet follow its file. Anything else was done. A
// record written for another file than the one there now finishes nothing.
HelperReply StartupEntryMover::finishInterrupted(int dirFd, const MovePlan& plan,
                                                 SystemUnitControl& units, const Turn& turn,
                                                 const PeerCredentials& caller) {
    const auto dest = factsOf(dirFd, plan.toName);
    if (!dest || !dest->regular) {
        return sourceGone();
    }
    if (plan.kind == MovePlan::Kind::removeSuffix) {
        return finishEnable(dirFd, plan, units, turn, caller);
    }
    const bool pause = plan.kind == MovePlan::Kind::addSuffix;
    const std::string& recordName = pause ? plan.toName : plan.fromName;
    auto record = states_.read(recordName);
    const bool unfinished =
        pause ? record && (record->pausing || record->reloading)
              : record && (!states_.read(plan.toName) || displacedAt(dirFd, plan));
    if (!unfinished) {
        return sourceGone();
    }
    if (turn) {
        if (auto instead = turn()) {
            return *instead;
        }
    }
    if (!states_.describes(recordName, *record, dest->identity)) {
        logChange(caller, "unit state: the record of " + recordName +
                              " was written for another file than the " + plan.toName +
                              " there now: it says nothing of it, and nothing is finished");
        dropRecord(recordName, caller);
        return sourceGone();
    }
    logChange(caller, "moveLaunchAgentPlist: finishing " + plan.fromName + " -> " + plan.toName +
                          ", cut short earlier");
    if (pause) {
        if (!record->file) {
            record->file = dest->identity;
        }
        if (record->pausing) {
            // Cut short between its rename and its record: the record says first that the file
            // is aside, as the pause would have, or the pause does not stand.
            const State pausing = *record;
            record->pausing = false;
            record->reloading = true;
            if (!saveRecord(plan.toName, *record, caller)) {
                return unattended_
                           ? leavePauseForTheNext(dirFd, plan, caller, pausing)
                           : takePauseBack(dirFd, plan, CopyInTheWay::none, units, caller, pausing);
            }
        }
        return finishPause(plan, units, caller, *record);
    }
    return afterRename(dirFd, plan, CopyInTheWay::none, false, caller);
}

} // namespace velmo::helper
