// The mover's changes to the records of units set aside, each told before it is made, and the
// records that follow a file from one name set aside to another.

#include "helper/ChangeLog.h"
#include "helper/MoveReplies.h"
#include "helper/StartupEntryMover.h"
#include "protocol/Constants.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>

namespace velmo::helper {

using protocol::HelperReply;

namespace {

std::string describeState(const UnitStateRecord::State& state) {
    std::string text = state.wasActive ? "running" : "not running";
    if (state.pausing) {
        text += ", being paused";
    } else if (state.enabling) {
        text += ", being enabled";
    } else if (state.reloading) {
        text += ", paused before systemd reloads";
    }
    return text;
}

bool liesUnder(int dirFd, const std::string& name) {
    struct stat st {};
    return ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
}

} // namespace

bool StartupEntryMover::saveRecord(const std::string& name, const State& state,
                                   const PeerCredentials& caller) {
    logChange(caller, "unit state: recording " + name + " as " + describeState(state));
    if (!states_.save(name, state)) {
        logChangeError(caller,
                       "unit state: " + name + " could not be recorded as " + describeState(state));
        return false;
    }
    logChange(caller, "unit state: " + name + " recorded as " + describeState(state));
    return true;
}

void StartupEntryMover::dropRecord(const std::string& name, const PeerCredentials& caller) {
    if (!states_.has(name)) {
        return;
    }
    logChange(caller, "unit state: dropping the record of " + name);
    if (!states_.forget(name)) {
        logChangeError(caller, "unit state: the record of " + name +
                                   " could not be dropped: " + std::strerror(errno));
        return;
    }
    logChange(caller, "unit state: the record of " + name + " dropped");
}

bool StartupEntryMover::moveRecord(const std::string& from, const std::string& to,
                                   const PeerCredentials& caller) {
    logChange(caller, "unit state: moving the record of " + from + " to " + to);
    if (!states_.move(from, to)) {
        logChangeError(caller, "unit state: the record of " + from + " did not follow it to " + to);
        return false;
    }
    logChange(caller, "unit state: the record of " + from + " follows it to " + to);
    return true;
}

bool StartupEntryMover::exchangeRecords(const std::string& one, const std::string& other,
                                        const PeerCredentials& caller) {
    logChange(caller, "unit state: trading the records of " + one + " and " + other);
    if (!states_.exchange(one, other)) {
        logChangeError(caller, "unit state: the records of " + one + " and " + other +
                                   " stay where they were");
        return false;
    }
    logChange(caller, "unit state: the records of " + one + " and " + other + " traded");
    return true;
}

// Deleting needs no room on the disk, so where the record cannot say what is so, it says nothing:
// a record with no mark, or none, starts nothing.
void StartupEntryMover::restoreRecord(const std::string& name, const State& state,
                                      const PeerCredentials& caller) {
    if (!saveRecord(name, state, caller)) {
        dropRecordOfRunning(name, state.wasActive, caller);
    }
}

void StartupEntryMover::dropRecordOfRunning(const std::string& name, bool wasActive,
                                            const PeerCredentials& caller) {
    dropRecord(name, caller);
    if (wasActive) {
        logChangeError(caller, "unit state: nothing records now that the unit of " + name +
                                   " ran; start it by hand with systemctl start if it should run");
    }
}

bool StartupEntryMover::describes(int dirFd, const std::string& name, const State& state,
                                  const std::string& fileName) const {
    const auto file = factsOf(dirFd, fileName);
    return file && states_.describes(name, state, file->identity);
}

std::optional<UnitStateRecord::State> StartupEntryMover::recordOf(int dirFd,
                                                                  const std::string& name,
                                                                  const std::string& fileName,
                                                                  const PeerCredentials& caller) {
    auto state = states_.read(name);
    if (!state || describes(dirFd, name, *state, fileName)) {
        return state;
    }
    const auto file = factsOf(dirFd, fileName);
    logChange(caller,
              "unit state: the record of " + name + " was written for another file than " +
                  (file ? "the " + fileName + " there now (" + describeFile(file->identity) + ")"
                        : "any under " + fileName) +
                  ": it says nothing of it, and starts nothing");
    dropRecord(name, caller);
    return std::nullopt;
}

// What lies under the destination's record name goes before the file that takes that name comes:
// a crash in between leaves no record rather than another file's, and one asked again then sees
// its own still to follow. A mark of a change cut short stays, to go aside once the rename has
// freed a name for it (afterRename).
bool StartupEntryMover::clearRecordAhead(int dirFd, const MovePlan& plan,
                                         const PeerCredentials& caller) {
    const auto there = states_.read(plan.toName);
    // The moving file's own, gone ahead of it: a move back after a swap cut short before its
    // record followed.
    const auto source = factsOf(dirFd, plan.fromName);
    if (there && there->file && source && there->file->sameFileAs(source->identity)) {
        return true;
    }
    if (!displacedAt(dirFd, plan)) {
        // The record of the copy under the destination name, or one left by a file long gone.
        dropRecord(plan.toName, caller);
    }
    return false;
}

// One marked by a change cut short is the unit's own, for its file under its own name.
bool StartupEntryMover::displacedAt(int dirFd, const MovePlan& plan) const {
    const auto there = states_.read(plan.toName);
    return there && there->cutShortInPlace() &&
           (!there->file || describes(dirFd, plan.toName, *there, plan.entryName));
}

// A unit's file set aside has another name set aside (a swap, or a paused copy's move): its
// record follows it, or the move does not stand, as without it the unit would not start when it
// comes back.
HelperReply StartupEntryMover::afterRename(int dirFd, const MovePlan& plan, CopyInTheWay copy,
                                           bool ownAhead, const PeerCredentials& caller) {
    if (ownAhead) {
        // Any record left under the name it came from is another file's.
        dropRecord(plan.fromName, caller);
        return moved(caller, plan);
    }
    const auto had = states_.read(plan.fromName);
    if (had && had->file && !describes(dirFd, plan.fromName, *had, plan.toName)) {
        logChange(caller, "unit state: the record of " + plan.fromName +
                              " was written for another file: it says nothing of " + plan.toName +
                              ", and does not follow it");
        dropRecord(plan.fromName, caller);
    }
    const bool follows = states_.has(plan.fromName);
    if (displacedAt(dirFd, plan)) {
        // Under the name the file left, free now, where the next change of the unit finds it.
        if (follows && plan.kind == MovePlan::Kind::swapSuffix &&
            exchangeRecords(plan.fromName, plan.toName, caller)) {
            return moved(caller, plan);
        }
        keepCutShortRecord(dirFd, plan, caller);
    }
    if (!follows || moveRecord(plan.fromName, plan.toName, caller)) {
        return moved(caller, plan);
    }
    if (!renameBack(dirFd, plan, caller)) {
        // Asked again, the move finishes from the record left where it was.
        return changeFailed(caller, plan,
                            "its record did not follow it; it lies under its new name without it");
    }
    putOlderCopyBack(dirFd, plan, copy, caller);
    return changeFailed(caller, plan, "its record did not follow it; the entry is back in place");
}

// A record under the destination's name marked by a pause or an Enable cut short belongs to the
// unit's file under its own name, not to any file of that name: the pause died before its rename,
// the Enable after its own. Replaced by the record of the file coming in, it would take with it
// the only note that the unit ran, so it goes under the entry's other name set aside, free now,
// where the next change of the unit finds it. A rename: it needs no room on the disk.
void StartupEntryMover::keepCutShortRecord(int dirFd, const MovePlan& plan,
                                           const PeerCredentials& caller) {
    for (const std::string_view suffix : protocol::kEntrySuffixes) {
        const std::string other = plan.entryName + std::string(suffix);
        if (other == plan.toName || states_.has(other) || liesUnder(dirFd, other)) {
            continue;
        }
        if (moveRecord(plan.toName, other, caller)) {
            logChange(caller, "unit state: the record of " + plan.toName +
                                  ", left by a change cut short, now lies under " + other);
            return;
        }
    }
    // Left there, it would read as the mark of the file coming in.
    logChangeError(caller, "unit state: the record of " + plan.toName +
                               ", left by a change cut short, has nowhere to go; it goes");
    dropRecord(plan.toName, caller);
}

} // namespace velmo::helper
