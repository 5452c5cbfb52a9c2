// What a daemon that starts finishes of the changes the one before it left cut short, which
// nothing would ask again, and the records it drops because their file is gone.

#include "helper/ChangeLog.h"
#include "helper/MoveReplies.h"
#include "helper/StartupEntryMover.h"
#include "helper/SystemUnitControl.h"
#include "protocol/Constants.h"
#include "runtime/Log.h"
#include "runtime/UniqueFd.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace velmo::helper {

using protocol::HelperReply;
using runtime::Log;
using runtime::logcat::helper;

namespace {

bool liesUnder(int dirFd, const std::string& name) {
    struct stat st {};
    return ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
}

bool isRegular(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

// The entry a record's name was set aside from, and the suffix it took.
std::optional<std::pair<std::string, std::string_view>> entryOf(const std::string& aside) {
    const auto suffix =
        std::find_if(protocol::kEntrySuffixes.begin(), protocol::kEntrySuffixes.end(),
                     [&aside](std::string_view s) { return aside.ends_with(s); });
    if (suffix == protocol::kEntrySuffixes.end()) {
        return std::nullopt;
    }
    return std::pair{aside.substr(0, aside.size() - suffix->size()), *suffix};
}

HelperReply nothingToFinish() {
    Log::info(helper, "moveLaunchAgentPlist: nothing left to finish");
    return {0, "Nothing to finish"};
}

} // namespace

std::vector<StartupEntryMover::CutShort> StartupEntryMover::changesCutShort() const {
    std::vector<CutShort> changes;
    for (const std::string& aside : states_.names()) {
        const auto state = states_.read(aside);
        const auto entry = entryOf(aside);
        if (!state || !entry || !(state->cutShortInPlace() || state->reloading)) {
            continue;
        }
        const std::string& unit = entry->first;
        for (const auto& folder : config_.startupFolders) {
            if (!folder.systemdUnits) {
                continue;
            }
            const std::string asidePath = folder.path + "/" + aside;
            const std::string unitPath = folder.path + "/" + unit;
            const bool inPlace = exists(unitPath);
            const bool setAside = exists(asidePath);
            // An Enable whose file is back; a pause that has not yet renamed its file, or has
            // and not yet had systemd reload.
            const bool enable = state->enabling && !setAside && isRegular(unitPath);
            const bool pause =
                (state->pausing && !setAside && isRegular(unitPath)) ||
                ((state->pausing || state->reloading) && !inPlace && isRegular(asidePath));
            if (!enable && !pause) {
                continue;
            }
            MoveCheck check = enable ? checkMove(asidePath, unitPath, config_.startupFolders)
                                     : checkMove(unitPath, asidePath, config_.startupFolders);
            const auto kind = enable ? MovePlan::Kind::removeSuffix : MovePlan::Kind::addSuffix;
            if (check.plan && check.plan->kind == kind) {
                changes.push_back({std::move(*check.plan), state->askedBy});
            }
        }
    }
    return changes;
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
    runtime::UniqueFd dir(
        ::open(plan.folder->path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir) {
        return moveFailed(std::strerror(errno));
    }
    SystemUnitControl units(config_, runner, caller);
    const bool sourceLies = liesUnder(dir.get(), plan.fromName);
    if (plan.kind == MovePlan::Kind::addSuffix && sourceLies) {
        return finishPauseInPlace(dir.get(), plan, units, turn, caller);
    }
    // Only ever finished here, never begun: a file set aside again since is not brought back.
    if (sourceLies) {
        return nothingToFinish();
    }
    return finishInterrupted(dir.get(), plan, units, turn, caller);
}

// A pause cut short after its record and before its rename, most likely after its stop, and
// nobody left to ask it again: the entry reads as enabled, and its unit stays stopped. Finished,
// as the user asked, only while the unit is still stopped and its file has not changed since the
// pause began (one put back by hand, with its unit left stopped, looks the same otherwise): the
// daemon finishes nothing it cannot tell. Finishing it starts nothing. A unit that runs again
// calls the pause off.
HelperReply StartupEntryMover::finishPauseInPlace(int dirFd, const MovePlan& plan,
                                                  SystemUnitControl& units, const Turn& turn,
                                                  const PeerCredentials& caller) {
    const auto pausing = states_.read(plan.toName);
    if (!pausing || !pausing->pausing || liesUnder(dirFd, plan.toName)) {
        return nothingToFinish();
    }
    if (turn) {
        if (auto instead = turn()) {
            return *instead;
        }
    }
    const auto record = recordOf(dirFd, plan.toName, plan.fromName, caller);
    const auto file = factsOf(dirFd, plan.fromName);
    if (!record || !file || !file->regular) {
        return sourceGone();
    }
    const auto written = states_.writtenAt(plan.toName);
    if (!written || file->changedAt > *written) {
        logChange(caller, "unit state: " + plan.fromName + " has changed since its pause to " +
                              plan.toName + " began; that pause is left as it is");
        return moveFailed(plan.fromName + " has changed since its pause began");
    }
    const auto active = units.isActive(plan.entryName);
    if (!active) {
        return moveFailed("systemd did not say whether the unit is running");
    }
    if (*active) {
        logChange(caller, "unit state: " + plan.entryName + " runs; its pause to " + plan.toName +
                              ", cut short before its rename, is called off");
        dropRecord(plan.toName, caller);
        return {0, "Already enabled"};
    }
    struct stat st {};
    if (::fstatat(dirFd, plan.fromName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return moveFailed(std::strerror(errno));
    }
    if (auto refusal = units.refuseMovingAside(dirFd, plan.entryName, st)) {
        return callOffPauseInPlace(dirFd, plan, units, caller, *record, *refusal);
    }
    dropRecordsTakenOver(dirFd, plan, caller);
    logChange(caller, "moveLaunchAgentPlist: finishing " + plan.fromName + " -> " + plan.toName +
                          ", cut short earlier");
    return setAsideInPlace(dirFd, plan, units, caller, *record, file->identity);
}

// The pause can no longer be made (its unit disabled since, say): the unit goes back to how it
// was, as the Enable that calls off a pause cut short would leave it.
HelperReply StartupEntryMover::callOffPauseInPlace(int dirFd, const MovePlan& plan,
                                                   SystemUnitControl& units,
                                                   const PeerCredentials& caller,
                                                   const State& record,
                                                   const HelperReply& refusal) {
    logChange(caller, "unit state: the pause of " + plan.fromName + " to " + plan.toName +
                          ", cut short before its rename, is called off: " + refusal.output);
    if (auto failed = startIfItRan(dirFd, plan, units, caller, record.wasActive)) {
        restoreRecord(plan.toName, {true, false, true, false, record.file, record.askedBy}, caller);
        return changeFailed(caller, plan, *failed);
    }
    dropRecord(plan.toName, caller);
    return refusal;
}

// The rename of a pause finished for no caller, and what its record then says; where the record
// cannot say it, back as the daemon found it, for the next one to finish.
HelperReply StartupEntryMover::setAsideInPlace(int dirFd, const MovePlan& plan,
                                               SystemUnitControl& units,
                                               const PeerCredentials& caller, const State& record,
                                               const FileIdentity& file) {
    if (auto failure = rename(dirFd, plan, CopyInTheWay::none, caller)) {
        return *failure;
    }
    State aside = record;
    aside.pausing = false;
    aside.reloading = true;
    aside.file = file;
    if (saveRecord(plan.toName, aside, caller)) {
        return finishPause(plan, units, caller, aside);
    }
    return leavePauseForTheNext(dirFd, plan, caller, record);
}

// A pause finished for no caller whose record cannot say that its file is aside: the file goes
// back as the daemon found it, with its record, and the daemon after it finishes that pause.
HelperReply StartupEntryMover::leavePauseForTheNext(int dirFd, const MovePlan& plan,
                                                    const PeerCredentials& caller,
                                                    const State& record) {
    const std::string why = "cannot record that " + plan.toName + " is paused";
    if (!renameBack(dirFd, plan, caller)) {
        dropRecordOfRunning(plan.toName, record.wasActive, caller);
        return changeFailed(caller, plan,
                            why + "; it stays paused, and will not start when enabled");
    }
    // The record is as new as the file's last change, the daemon's own rename back.
    logChange(caller, "unit state: the record of " + plan.toName + " marked as written now");
    if (!states_.touch(plan.toName)) {
        logChangeError(caller, "unit state: the record of " + plan.toName +
                                   " could not be marked; the pause stays cut short");
    }
    return changeFailed(caller, plan, why + "; the entry is back");
}

void StartupEntryMover::dropRecordsWithoutFile(const PeerCredentials& caller) {
    for (const std::string& name : states_.names()) {
        const auto state = states_.read(name);
        // The entry whose names the file may lie under: a paused copy set aside with its entry
        // has two suffixes.
        auto entry = entryOf(name);
        if (entry) {
            if (auto inner = entryOf(entry->first)) {
                entry = inner;
            }
        }
        if (!state || !entry) {
            continue;
        }
        const std::string& base = entry->first;
        const std::array<std::string, 4> names = {
            base, base + std::string(protocol::kDisabledSuffix),
            base + std::string(protocol::kRemovedSuffix),
            base + std::string(protocol::kDisabledSuffix) + std::string(protocol::kRemovedSuffix)};
        bool found = false;
        bool unsure = false;
        for (const auto& folder : config_.startupFolders) {
            if (!folder.systemdUnits) {
                continue;
            }
            runtime::UniqueFd dir(
                ::open(folder.path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            unsure = unsure || !dir;
            for (const auto& candidate : names) {
                if (!dir) {
                    break;
                }
                const auto file = factsOf(dir.get(), candidate);
                unsure = unsure || (!file && errno != ENOENT);
                found = found || (file && states_.describes(name, *state, file->identity));
            }
        }
        if (!found && !unsure) {
            logChange(caller, "unit state: the file of the record of " + name +
                                  " lies under none of the names of " + base +
                                  "; the record says nothing of any file there now");
            dropRecord(name, caller);
        }
    }
}

} // namespace velmo::helper
