// The Enable of a system unit set aside (or a removal's undo): its record marked, the file back,
// systemd reloaded and the unit started; undone where systemd does not follow, finished when asked
// again after a crash.

#include "helper/ChangeLog.h"
#include "helper/MoveReplies.h"
#include "helper/StartupEntryMover.h"
#include "helper/SystemUnitControl.h"
#include "protocol/Constants.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace velmo::helper {

using protocol::HelperReply;

namespace {

// Starts a unit brought back that ran before it was set aside, unless the administrator disabled
// it since: every unit set aside was enabled, so a unit no longer enabled was switched off on
// purpose, and that word stands over what the record says. Why it could not, or nullopt.
std::optional<std::string> startIfItRan(int dirFd, const MovePlan& plan, SystemUnitControl& units,
                                        const PeerCredentials& caller, bool wasActive) {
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

} // namespace

// An Enable, or a removal's undo: the unit's file back under its own name. Its record is marked
// before the rename, so that after a crash only an Enable that began is finished: a record beside
// a file put back by other means starts nothing.
HelperReply StartupEntryMover::bringUnitBack(int dirFd, const MovePlan& plan,
                                             SystemUnitControl& units,
                                             const PeerCredentials& caller) {
    const auto found = states_.read(plan.fromName);
    std::optional<UnitStateRecord::State> record;
    if (found) {
        record = UnitStateRecord::State{found->wasActive, false, true};
        if (!found->enabling) {
            if (!states_.save(plan.fromName, *record)) {
                return changeFailed(caller, plan, "cannot record the Enable");
            }
            logChange(caller, "unit state: " + plan.fromName + " marked as being enabled");
        }
    }
    if (auto failure = rename(dirFd, plan, CopyInTheWay::none, caller)) {
        if (found) {
            auto was = *found;
            was.enabling = false;
            states_.save(plan.fromName, was);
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
                                                std::optional<UnitStateRecord::State> record) {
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
                                          std::optional<UnitStateRecord::State> record,
                                          const std::string& why, bool reloaded) {
    if (units.isActive(plan.entryName).value_or(false)) {
        logChange(caller, "moveLaunchAgentPlist: " + plan.entryName + " runs; " + plan.toName +
                              " stays in place although " + why);
        dropRecord(plan.fromName, caller);
        return moved(caller, plan);
    }
    if (::renameat2(dirFd, plan.toName.c_str(), dirFd, plan.fromName.c_str(), RENAME_NOREPLACE) !=
        0) {
        logChangeError(caller, "moveLaunchAgentPlist: " + plan.toName +
                                   " stays in place: " + std::strerror(errno));
        return changeFailed(caller, plan, why + "; the entry is back in place");
    }
    syncFolder(dirFd);
    logChange(caller, "moveLaunchAgentPlist: " + plan.toName + " is back as " + plan.fromName +
                          " in " + plan.folder->path);
    if (reloaded) {
        // systemd read the unit back: it reads the folder once more, or at the latest when the
        // computer starts.
        units.reload();
    }
    if (record && !states_.save(plan.fromName, {record->wasActive, false, false})) {
        logChangeError(caller, "unit state: " + plan.fromName + " stays marked as being enabled");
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

HelperReply StartupEntryMover::finishCutShort(const MovePlan& plan, ToolRunner& runner,
                                              const Turn& turn, const PeerCredentials& caller) {
    // Reset however the move ends (a tool runner may throw).
    struct Unattended {
        bool& flag;
        explicit Unattended(bool& f) : flag(f) { flag = true; }
        ~Unattended() { flag = false; }
        Unattended(const Unattended&) = delete;
        Unattended& operator=(const Unattended&) = delete;
    } unattended(unattended_);
    return move(plan, runner, turn, caller);
}

std::vector<MovePlan> StartupEntryMover::enablesCutShort() const {
    std::vector<MovePlan> plans;
    for (const std::string& aside : states_.enablesBegun()) {
        const auto suffix =
            std::find_if(protocol::kEntrySuffixes.begin(), protocol::kEntrySuffixes.end(),
                         [&aside](std::string_view s) { return aside.ends_with(s); });
        if (suffix == protocol::kEntrySuffixes.end()) {
            continue;
        }
        const std::string unit = aside.substr(0, aside.size() - suffix->size());
        for (const auto& folder : config_.startupFolders) {
            if (!folder.systemdUnits) {
                continue;
            }
            const std::string from = folder.path + "/" + aside;
            const std::string to = folder.path + "/" + unit;
            struct stat st {};
            if (::lstat(from.c_str(), &st) == 0 || errno != ENOENT ||
                ::lstat(to.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
                continue;
            }
            MoveCheck check = checkMove(from, to, config_.startupFolders);
            if (check.plan && check.plan->kind == MovePlan::Kind::removeSuffix) {
                plans.push_back(std::move(*check.plan));
            }
        }
    }
    return plans;
}

// The file is back under its own name. Only a record marked by an Enable says that this Enable
// began and was cut short, and one marked by a pause before its rename that the file never left;
// one without a mark, or marked after a pause's rename, was left by a pause whose file someone put
// back by other means, perhaps leaving the unit stopped on purpose: it no longer says anything,
// and goes.
HelperReply StartupEntryMover::finishEnable(int dirFd, const MovePlan& plan,
                                            SystemUnitControl& units, const Turn& turn,
                                            const PeerCredentials& caller) {
    const auto record = states_.read(plan.fromName);
    if (!record) {
        return sourceGone();
    }
    if (turn) {
        if (auto instead = turn()) {
            return *instead;
        }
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
                                            UnitStateRecord::State record) {
    logChange(caller, "unit state: the pause of " + plan.toName + " to " + plan.fromName +
                          ", cut short before its rename, is called off");
    if (auto failed = startIfItRan(dirFd, plan, units, caller, record.wasActive)) {
        return changeFailed(caller, plan, *failed);
    }
    dropRecord(plan.fromName, caller);
    return {0, "Already enabled"};
}

} // namespace velmo::helper
