// The Enable of a system unit set aside (or a removal's undo): its record marked, the file back,
// systemd reloaded and the unit started; undone where systemd does not follow, finished when asked
// again after a crash.

#include "helper/ChangeLog.h"
#include "helper/MoveReplies.h"
#include "helper/StartupEntryMover.h"
#include "helper/SystemUnitControl.h"
#include "protocol/Constants.h"

namespace velmo::helper {

using protocol::HelperReply;

// Starts a unit brought back that ran before it was set aside, unless the administrator disabled
// it since: every unit set aside was enabled, so a unit no longer enabled was switched off on
// purpose, and that word stands over what the record says. Why it could not, or nullopt.
std::optional<std::string> StartupEntryMover::startIfItRan(int dirFd, const MovePlan& plan,
                                                           SystemUnitControl& units,
                                                           const PeerCredentials& caller,
                                                           bool wasActive) {
    if (!wasActive) {
        return std::nullopt;
    }
    const auto enabled = units.isStillEnabled(dirFd, plan.entryName);
    if (!enabled) {
        return "systemd did not say whether the unit is enabled";
    }
    if (!*enabled) {
        logChange(caller, "unit state: " + plan.entryName +
                              " ran before it was set aside, but is no longer enabled; it stays "
                              "stopped");
        return std::nullopt;
    }
    if (!units.start(plan.entryName)) {
        return "systemd did not start the unit";
    }
    return std::nullopt;
}

// An Enable, or a removal's undo: the unit's file back under its own name. Its record is marked
// before the rename, so that after a crash only an Enable that began is finished: a record beside
// a file put back by other means starts nothing. A record written for another file than the one
// coming back (this one written anew under the name set aside) says nothing of it.
HelperReply StartupEntryMover::bringUnitBack(int dirFd, const MovePlan& plan,
                                             SystemUnitControl& units,
                                             const PeerCredentials& caller) {
    const auto found = recordOf(dirFd, plan.fromName, plan.fromName, caller);
    std::optional<State> record;
    if (found) {
        const auto source = factsOf(dirFd, plan.fromName);
        record = State{found->wasActive,
                       false,
                       true,
                       false,
                       source ? std::optional(source->identity) : found->file,
                       caller.uid};
        if (!found->enabling && !saveRecord(plan.fromName, *record, caller)) {
            return changeFailed(caller, plan, "cannot record the Enable");
        }
    }
    if (auto failure = rename(dirFd, plan, CopyInTheWay::none, caller)) {
        if (found) {
            auto was = *found;
            was.enabling = false;
            restoreRecord(plan.fromName, was, caller);
        }
        return *failure;
    }
    return seeEnableThrough(dirFd, plan, units, caller, record);
}

// The file is back under its own name: systemd reads the folder again and starts only what ran
// before the pause; the record goes only once that start has been asked.
HelperReply StartupEntryMover::seeEnableThrough(int dirFd, const MovePlan& plan,
                                                SystemUnitControl& units,
                                                const PeerCredentials& caller,
                                                std::optional<State> record) {
    if (!units.reload()) {
        return unattended_ ? leaveEnableMarked(plan, caller, "systemd did not reload its units")
                           : undoEnable(dirFd, plan, units, caller, record,
                                        "systemd did not reload its units", false);
    }
    if (auto failed = startIfItRan(dirFd, plan, units, caller, record && record->wasActive)) {
        return unattended_ ? leaveEnableMarked(plan, caller, *failed)
                           : undoEnable(dirFd, plan, units, caller, record, *failed, true);
    }
    dropRecord(plan.fromName, caller);
    return moved(caller, plan);
}

// An Enable that systemd did not follow ends as if it had not been asked: the file goes back
// under the name it came from, with its record as it was, so the Enable is offered and asked
// again. A file that cannot go back stays in place with its mark, so the Enable asked again
// finishes it. A unit that runs all the same (started by an earlier try cut short, or by a start
// whose answer came too late) keeps its file: set aside, it would run with no file behind it, so
// that Enable stands.
HelperReply StartupEntryMover::undoEnable(int dirFd, const MovePlan& plan, SystemUnitControl& units,
                                          const PeerCredentials& caller,
                                          std::optional<State> record, const std::string& why,
                                          bool reloaded) {
    if (units.isActive(plan.entryName).value_or(false)) {
        logChange(caller, "moveLaunchAgentPlist: " + plan.entryName + " runs; " + plan.toName +
                              " stays in place although " + why);
        dropRecord(plan.fromName, caller);
        return moved(caller, plan);
    }
    if (!renameBack(dirFd, plan, caller)) {
        return changeFailed(caller, plan, why + "; the entry is back in place");
    }
    if (reloaded) {
        // systemd read the unit back: it reads the folder once more, or at the latest when the
        // computer starts.
        units.reload();
    }
    if (record) {
        // Its mark would read, beside a file put back by hand later, as this Enable cut short.
        auto paused = *record;
        paused.enabling = false;
        restoreRecord(plan.fromName, paused, caller);
    }
    const bool paused = plan.fromName.ends_with(protocol::kDisabledSuffix);
    return changeFailed(caller, plan,
                        why + (paused ? "; the entry stays paused" : "; the entry stays removed"));
}

// An Enable finished for no caller that systemd does not follow: the file stays where every row
// read since saw it, with its record marked, for the Enable asked again or the next daemon.
HelperReply StartupEntryMover::leaveEnableMarked(const MovePlan& plan,
                                                 const PeerCredentials& caller,
                                                 const std::string& why) {
    logChange(caller, "moveLaunchAgentPlist: " + plan.toName +
                          " stays in place, marked as being enabled, although " + why);
    return changeFailed(caller, plan, why + "; the entry stays in place");
}

// The file is back under its own name. Only a record marked by an Enable says that this Enable
// began and was cut short, and one marked by a pause before its rename that the file never left;
// one without a mark, or marked after a pause's rename, was left by a pause whose file someone put
// back by other means, perhaps leaving the unit stopped on purpose: it no longer says anything,
// and goes.
HelperReply StartupEntryMover::finishEnable(int dirFd, const MovePlan& plan,
                                            SystemUnitControl& units, const Turn& turn,
                                            const PeerCredentials& caller) {
    if (!states_.read(plan.fromName)) {
        return sourceGone();
    }
    if (turn) {
        if (auto instead = turn()) {
            return *instead;
        }
    }
    // The file in place may be another than the one the record was written for: the unit's file
    // deleted since, and another written under its name, which nothing here paused.
    const auto record = recordOf(dirFd, plan.fromName, plan.toName, caller);
    if (!record) {
        return sourceGone();
    }
    if (record->pausing) {
        return callOffPause(dirFd, plan, units, caller, *record);
    }
    if (!record->enabling) {
        logChange(caller, "unit state: the record of " + plan.fromName + " is stale: " +
                              plan.toName + " is back in place, not by an Enable; nothing starts");
        dropRecord(plan.fromName, caller);
        return {0, "Already enabled"};
    }
    logChange(caller, "moveLaunchAgentPlist: finishing " + plan.fromName + " -> " + plan.toName +
                          ", cut short earlier");
    return seeEnableThrough(dirFd, plan, units, caller, record);
}

// The file never left: a pause cut short before its rename, which this Enable (its Undo, say)
// calls off. The unit goes back to how it was before that pause, and the record goes only once
// its start has been asked: where systemd does not start it, the next change still knows it ran.
HelperReply StartupEntryMover::callOffPause(int dirFd, const MovePlan& plan,
                                            SystemUnitControl& units, const PeerCredentials& caller,
                                            const State& record) {
    logChange(caller, "unit state: the pause of " + plan.toName + " to " + plan.fromName +
                          ", cut short before its rename, is called off");
    if (auto failed = startIfItRan(dirFd, plan, units, caller, record.wasActive)) {
        // The pause stays called off, by this Enable's answer: left marked as a pause, the next
        // daemon would finish it. Marked as an Enable, the unit is started by the next change of
        // its file or the next daemon.
        auto toRun = record;
        toRun.pausing = false;
        toRun.enabling = true;
        restoreRecord(plan.fromName, toRun, caller);
        return changeFailed(caller, plan, *failed);
    }
    dropRecord(plan.fromName, caller);
    return {0, "Already enabled"};
}

} // namespace velmo::helper
