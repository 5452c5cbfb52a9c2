// The actions of StartupItemService: pause, re-enable, remove, quit, undo and commit.

#include "protocol/Constants.h"
#include "runtime/Log.h"
#include "startup/EntryRenames.h"
#include "startup/StartupItemService.h"
#include "startup/WorkerCall.h"

#include <algorithm>
#include <chrono>
#include <filesystem>

namespace velmo::startup {
namespace {

using namespace std::chrono_literals;
using helperclient::HelperReadiness;
using Reason = StartupItemService::HelperUnavailable::Reason;
using runtime::Log;

constexpr std::string_view kLog = "startup";
constexpr auto kRescanAfterQuit = 800ms;

std::string pausedName(const std::string& enabledPath) {
    return pausedPathOf(enabledPath);
}

std::string removedName(const std::string& enabledPath) {
    return removedPathOf(enabledPath);
}

Reason reasonFor(HelperReadiness readiness) {
    return readiness == HelperReadiness::needsApproval ? Reason::notApproved
                                                       : Reason::notResponding;
}

StartupItemService::HelperUnavailable::Change changeOf(bool enabled) {
    return enabled ? StartupItemService::HelperUnavailable::Change::reEnable
                   : StartupItemService::HelperUnavailable::Change::pause;
}

} // namespace

bool StartupItemService::changedByHelper(const std::string& entryPath) const {
    const auto* folder = deps_.sources.folderOf(entryPath);
    return folder != nullptr && folder->changer == EntryChanger::helper;
}

bool StartupItemService::usesLaunchctl(const std::string& entryPath) const {
    const auto* folder = deps_.sources.folderOf(entryPath);
    return folder != nullptr && folder->format == EntryFormat::launchdPlist;
}

StartupItemService::HelperUnavailable StartupItemService::newFailure(MoveFailure failure,
                                                                     std::string displayName,
                                                                     Change change, bool undoing) {
    return {std::move(displayName),
            deps_.scheduler.wallNow(),
            failure.reason,
            nextSerial_++,
            undoing,
            change,
            std::move(failure.detail)};
}

void StartupItemService::reportFailure(MoveFailure failure, const std::string& itemID,
                                       const std::string& displayName, Change change) {
    // The pause that failed cannot be undone.
    if (pendingUndo.get() && pendingUndo.get()->kind == UndoAction::Kind::paused &&
        pendingUndo.get()->itemID == itemID) {
        pendingUndo.set(std::nullopt);
    }
    helperUnavailable.set(newFailure(std::move(failure), displayName, change));
}

void StartupItemService::reportFailedRemoval(MoveFailure failure, const std::string& displayName,
                                             std::uint64_t serial) {
    failedRemovals_.erase(serial);
    if (pendingUndo.get() && pendingUndo.get()->kind == UndoAction::Kind::removed &&
        pendingUndo.get()->serial == serial) {
        pendingUndo.set(std::nullopt);
    }
    helperUnavailable.set(newFailure(std::move(failure), displayName, Change::remove));
}

void StartupItemService::clearPendingUndo(const UndoAction& action) {
    // A newer action's undo stays on offer.
    if (pendingUndo.get() == action) {
        pendingUndo.set(std::nullopt);
    }
}

void StartupItemService::setEnabled(bool enabled, const StartupItem& given, bool recordUndo) {
    // A copy: the caller may hand us an element of `items`, which the optimistic change replaces.
    const StartupItem item = given;
    // Renaming neither pauses nor restarts an entry its own keys switch off.
    if (!item.plistURL || item.switchedOffByKeys) {
        if (deps_.openStartupApplications) {
            deps_.openStartupApplications(item.entryFile);
        }
        return;
    }
    supersedeScans();
    auto list = items.get();
    if (const auto it = std::find_if(list.begin(), list.end(),
                                     [&](const StartupItem& i) { return i.id == item.id; });
        it != list.end()) {
        it->isEnabled = enabled;
        items.set(std::move(list));
    }
    const std::string& enabledPath = *item.plistURL;
    if (recordUndo && !enabled) {
        pendingUndo.set(UndoAction{UndoAction::Kind::paused, item.id, item.displayName,
                                   deps_.scheduler.wallNow(), std::nullopt, false, nextSerial_++,
                                   enabledPath});
    }
    if (changedByHelper(enabledPath)) {
        EntryMove move = enabled ? EntryMove{pausedName(enabledPath), enabledPath, false}
                                 : EntryMove{enabledPath, pausedName(enabledPath), true};
        setEnabledViaHelper(this, lifetime_.token(), std::move(move), item.id, item.displayName,
                            changeOf(enabled));
    } else {
        setEnabledLocally(this, lifetime_.token(), enabled, enabledPath, item.id, item.displayName);
    }
}

void StartupItemService::pauseAllUpdaters() {
    for (const auto& item : updaters()) {
        setEnabled(false, item, false);
    }
}

void StartupItemService::remove(const StartupItem& given, bool recordUndo) {
    const StartupItem item = given;
    if (!item.plistURL) {
        return;
    }
    const std::string& enabledPath = *item.plistURL;
    // An entry its keys switch off lies under its enabled name.
    const bool wasPaused = !item.isEnabled && !item.switchedOffByKeys;
    supersedeScans();
    auto list = items.get();
    if (const auto it = std::find_if(list.begin(), list.end(),
                                     [&](const StartupItem& i) { return i.id == item.id; });
        it != list.end()) {
        list.erase(it);
        items.set(std::move(list));
    }
    std::uint64_t serial = 0; // none: nothing can undo it
    if (recordUndo) {
        serial = nextSerial_++;
        removals_.emplace(serial, RemovalUnderWay{});
        pendingUndo.set(UndoAction{UndoAction::Kind::removed, item.id, item.displayName,
                                   deps_.scheduler.wallNow(), enabledPath, wasPaused, serial});
    }
    if (changedByHelper(enabledPath)) {
        // A paused entry goes aside from its paused name: the enabled one is not there.
        EntryMove move{wasPaused ? pausedName(enabledPath) : enabledPath, removedName(enabledPath),
                       true};
        removeViaHelper(this, lifetime_.token(), std::move(move), item.displayName, serial);
    } else {
        removeLocally(this, lifetime_.token(), enabledPath, wasPaused, item.displayName, serial);
    }
}

void StartupItemService::quit(const StartupItem& given) {
    const StartupItem item = given;
    if (!item.runningAppBundleID) {
        return;
    }
    if (!askWindowsToClose(*item.runningAppBundleID)) {
        terminateProcesses(*item.runningAppBundleID);
    }
    rescanAfterQuit(this, lifetime_.token());
}

void StartupItemService::undoPause(const UndoAction& given) {
    const UndoAction action = given;
    const auto& list = items.get();
    if (const auto it = std::find_if(list.begin(), list.end(),
                                     [&](const StartupItem& i) { return i.id == action.itemID; });
        it != list.end()) {
        // A copy, since setEnabled replaces `list`; it brings back the very file paused, which
        // may no longer be the one the row's own actions move (another folder's copy now reads
        // first).
        StartupItem found = *it;
        if (action.pausedURL) {
            found.plistURL = action.pausedURL;
            found.switchedOffByKeys = false;
        }
        setEnabled(true, found, false);
    }
    pendingUndo.set(std::nullopt);
}

void StartupItemService::undoRemove(const UndoAction& given) {
    const UndoAction action = given;
    if (!action.removedFromURL) {
        return;
    }
    restoring_.insert(action.serial);
    if (failedRemovals_.erase(action.serial) > 0) {
        restoreIfAside(this, lifetime_.token(), action);
        return;
    }
    // An undo comes after the removal it undoes: a move back that overtook the removal's own
    // would find nothing, and the removal would then go through unseen.
    if (const auto it = removals_.find(action.serial); it != removals_.end()) {
        if (!it->second.moveSent) {
            it->second.calledOff = true;
            clearPendingUndo(action);
            startScan();
        } else {
            it->second.undo = action;
        }
        return;
    }
    restore(action);
}

void StartupItemService::restore(const UndoAction& action) {
    const std::string& enabledPath = *action.removedFromURL;
    // Back to where it was: paused again if it was paused. Taking the suffix off never replaces
    // an entry made meanwhile; swapping back may replace a copy of the same content.
    if (changedByHelper(enabledPath)) {
        EntryMove move{removedName(enabledPath),
                       action.wasPaused ? pausedName(enabledPath) : enabledPath, action.wasPaused};
        restoreViaHelper(this, lifetime_.token(), action, std::move(move));
    } else {
        restoreLocally(this, lifetime_.token(), action);
    }
}

bool StartupItemService::removalGoesAhead(std::uint64_t serial) {
    const auto it = removals_.find(serial);
    if (it == removals_.end()) {
        return true;
    }
    if (it->second.calledOff) {
        removals_.erase(it);
        return false;
    }
    it->second.moveSent = true;
    return true;
}

bool StartupItemService::removalAnswered(std::uint64_t serial, bool moved) {
    const auto it = removals_.find(serial);
    if (it == removals_.end()) {
        return false;
    }
    const std::optional<UndoAction> undo = std::move(it->second.undo);
    removals_.erase(it);
    if (!undo) {
        if (!moved) {
            failedRemovals_.insert(serial);
        }
        return false;
    }
    if (moved) {
        restore(*undo);
    } else {
        restoreIfAside(this, lifetime_.token(), *undo);
    }
    return true;
}

void StartupItemService::commitRemoval(const UndoAction& given) {
    const UndoAction action = given;
    failedRemovals_.erase(action.serial);
    if (!action.removedFromURL || restoring_.contains(action.serial)) {
        return;
    }
    deps_.worker.post([path = *action.removedFromURL, paused = action.wasPaused] {
        deleteRemoved(path, paused);
    });
}

void StartupItemService::reinstallHelper() {
    reinstallToTheEnd(&deps_.helper);
}

void StartupItemService::openHelperApproval() {
    deps_.helper.openApproval();
}

runtime::Task<> StartupItemService::reinstallToTheEnd(StartupHelper* helper) {
    co_await helper->reinstallIfStale(true);
}

runtime::Task<> StartupItemService::setEnabledLocally(StartupItemService* self,
                                                      runtime::CancelToken alive, bool enabled,
                                                      std::string enabledPath, std::string itemID,
                                                      std::string displayName) {
    const bool launchctl = self->usesLaunchctl(enabledPath);
    const std::string paused = pausedName(enabledPath);
    if (launchctl && !enabled) {
        std::vector<std::string> arguments{"unload", enabledPath};
        auto unloading = self->runLaunchctl(std::move(arguments));
        co_await std::move(unloading);
        if (alive.cancelled()) {
            co_return;
        }
    }
    auto renaming = onWorker<RenameResult>(
        self->deps_.scheduler, self->deps_.worker, [paused, enabledPath, enabled] {
            return enabled ? renameEntry(paused, enabledPath, false)
                           : renameEntry(enabledPath, paused, true);
        });
    const auto outcome = co_await renaming;
    if (alive.cancelled()) {
        co_return;
    }
    // A paused file that is not there does not stop the load; one that stayed does. A list
    // unloaded for a pause that did not happen is loaded again.
    const bool failed = outcome && !outcome->done();
    if (launchctl && (enabled ? outcome && !failed : failed)) {
        std::vector<std::string> arguments{"load", enabledPath};
        auto loading = self->runLaunchctl(std::move(arguments));
        co_await std::move(loading);
        if (alive.cancelled()) {
            co_return;
        }
    }
    if (failed) {
        Log::warning(kLog, "Local rename failed: " + outcome->reason);
        self->reportFailure({Reason::refused, outcome->reason}, itemID, displayName,
                            changeOf(enabled));
    }
    self->startScan();
}

runtime::Task<std::optional<StartupItemService::MoveFailure>>
StartupItemService::moveThroughHelper(StartupItemService* self, runtime::CancelToken alive,
                                      EntryMove move) {
    StartupHelper& helper = self->deps_.helper;
    auto first = helper.moveLaunchAgentPlist(move.from, move.to);
    const protocol::HelperReply reply = co_await std::move(first);
    if (alive.cancelled() || reply.exitCode == 0) {
        co_return std::nullopt;
    }
    if (answeredByHelper(reply)) {
        Log::warning(kLog, "Helper refused the move (" + std::to_string(reply.exitCode) +
                               "): " + reply.output);
        co_return MoveFailure{Reason::refused, reply.output};
    }
    Log::warning(kLog, "Helper move failed (" + std::to_string(reply.exitCode) +
                           "): " + reply.output + "; reinstalling and trying once more");
    auto reinstall = helper.reinstallIfStale(true);
    co_await std::move(reinstall);
    if (alive.cancelled()) {
        co_return std::nullopt;
    }
    auto second = helper.moveLaunchAgentPlist(move.from, move.to);
    const protocol::HelperReply retry = co_await std::move(second);
    if (alive.cancelled() || retry.exitCode == 0) {
        co_return std::nullopt;
    }
    Log::warning(kLog, "Helper move failed again (" + std::to_string(retry.exitCode) +
                           "): " + retry.output);
    co_return MoveFailure{answeredByHelper(retry) ? Reason::refused : Reason::notResponding,
                          retry.output};
}

runtime::Task<> StartupItemService::setEnabledViaHelper(StartupItemService* self,
                                                        runtime::CancelToken alive, EntryMove move,
                                                        std::string itemID, std::string displayName,
                                                        Change change) {
    auto asking = self->deps_.helper.ensureHelperReady();
    const HelperReadiness readiness = co_await std::move(asking);
    if (alive.cancelled()) {
        co_return;
    }
    if (readiness != HelperReadiness::ready) {
        self->reportFailure({reasonFor(readiness), {}}, itemID, displayName, change);
        self->startScan();
        co_return;
    }
    auto moving = moveThroughHelper(self, alive, std::move(move));
    auto failure = co_await std::move(moving);
    if (alive.cancelled()) {
        co_return;
    }
    if (failure) {
        self->reportFailure(std::move(*failure), itemID, displayName, change);
    }
    self->startScan();
}

runtime::Task<> StartupItemService::removeLocally(StartupItemService* self,
                                                  runtime::CancelToken alive,
                                                  std::string enabledPath, bool wasPaused,
                                                  std::string displayName, std::uint64_t serial) {
    const bool launchctl = self->usesLaunchctl(enabledPath);
    if (launchctl) {
        std::vector<std::string> arguments{"unload", enabledPath};
        auto unloading = self->runLaunchctl(std::move(arguments));
        co_await std::move(unloading);
        if (alive.cancelled()) {
            co_return;
        }
    }
    // Undone meanwhile: the undo that called it off has already scanned.
    if (!self->removalGoesAhead(serial)) {
        co_return;
    }
    auto renaming =
        onWorker<RenameResult>(self->deps_.scheduler, self->deps_.worker, [enabledPath, wasPaused] {
            return removeEntry(enabledPath, wasPaused);
        });
    const auto outcome = co_await renaming;
    if (alive.cancelled()) {
        co_return;
    }
    const bool moved = outcome && outcome->outcome == RenameOutcome::moved;
    // An undo that waited for this answer goes on now; a failure it made moot is not reported.
    const bool undone = self->removalAnswered(serial, moved);
    if (outcome && !outcome->done() && !undone) {
        Log::warning(kLog, "Local rename failed: " + outcome->reason);
        self->reportFailedRemoval({Reason::refused, outcome->reason}, displayName, serial);
        if (launchctl && !wasPaused) {
            std::vector<std::string> arguments{"load", enabledPath};
            auto loading = self->runLaunchctl(std::move(arguments));
            co_await std::move(loading);
            if (alive.cancelled()) {
                co_return;
            }
        }
    }
    self->startScan();
}

runtime::Task<> StartupItemService::removeViaHelper(StartupItemService* self,
                                                    runtime::CancelToken alive, EntryMove move,
                                                    std::string displayName, std::uint64_t serial) {
    auto asking = self->deps_.helper.ensureHelperReady();
    const HelperReadiness readiness = co_await std::move(asking);
    if (alive.cancelled()) {
        co_return;
    }
    // Undone while the helper was asked: nothing to move, nothing to report, and the undo that
    // called it off has already scanned.
    if (!self->removalGoesAhead(serial)) {
        co_return;
    }
    std::optional<MoveFailure> failure;
    if (readiness != HelperReadiness::ready) {
        failure = MoveFailure{reasonFor(readiness), {}};
    } else {
        auto moving = moveThroughHelper(self, alive, std::move(move));
        failure = co_await std::move(moving);
        if (alive.cancelled()) {
            co_return;
        }
    }
    // An undo that waited for this answer goes on now; a failure it made moot is not reported.
    const bool undone = self->removalAnswered(serial, !failure);
    if (failure && !undone && failure->reason == Reason::refused) {
        // The helper answered: nothing went aside, so there is nothing to undo.
        self->reportFailedRemoval(std::move(*failure), displayName, serial);
    } else if (failure && !undone) {
        // The move may still have been made after its answer timed out: the removal's undo
        // stays on offer, and undoing it moves back only what lies aside.
        self->helperUnavailable.set(
            self->newFailure(std::move(*failure), displayName, Change::remove));
    }
    self->startScan();
}

runtime::Task<> StartupItemService::restoreLocally(StartupItemService* self,
                                                   runtime::CancelToken alive, UndoAction action) {
    auto renaming =
        onWorker<RenameResult>(self->deps_.scheduler, self->deps_.worker,
                               [path = *action.removedFromURL, paused = action.wasPaused] {
                                   return restoreEntry(path, paused);
                               });
    const auto outcome = co_await renaming;
    if (alive.cancelled()) {
        co_return;
    }
    if (outcome && !outcome->done()) {
        // The entry stays removed, its backup kept (the undo began, so it is never committed).
        Log::warning(kLog, "Local rename failed: " + outcome->reason);
        self->helperUnavailable.set(self->newFailure({Reason::refused, outcome->reason},
                                                     action.displayName, Change::remove, true));
    }
    self->clearPendingUndo(action);
    self->startScan();
}

runtime::Task<> StartupItemService::restoreIfAside(StartupItemService* self,
                                                   runtime::CancelToken alive, UndoAction action) {
    // A failed removal usually moved nothing, and asking to move back a file that is not there
    // would only fail and say so. Its entry can still lie aside: the helper may have made the
    // move after its answer timed out. It does when its own name is free and the backup name is
    // taken; a backup beside the entry is an older one, which must not replace it.
    const std::string& enabledPath = *action.removedFromURL;
    auto looking = onWorker<bool>(self->deps_.scheduler, self->deps_.worker,
                                  [own = action.wasPaused ? pausedName(enabledPath) : enabledPath,
                                   backup = removedName(enabledPath)] {
                                      const auto exists = [](const std::string& path) {
                                          std::error_code ec;
                                          return std::filesystem::symlink_status(path, ec).type() !=
                                                 std::filesystem::file_type::not_found;
                                      };
                                      return exists(backup) && !exists(own);
                                  });
    const std::optional<bool> aside = co_await looking;
    if (alive.cancelled()) {
        co_return;
    }
    if (aside.value_or(false)) {
        self->restore(action);
    } else {
        self->clearPendingUndo(action);
    }
}

runtime::Task<> StartupItemService::restoreViaHelper(StartupItemService* self,
                                                     runtime::CancelToken alive, UndoAction action,
                                                     EntryMove move) {
    auto moving = self->deps_.helper.moveLaunchAgentPlist(move.from, move.to);
    const protocol::HelperReply reply = co_await std::move(moving);
    if (alive.cancelled()) {
        co_return;
    }
    if (reply.exitCode != 0) {
        Log::warning(kLog, "Helper could not restore a removed entry (" +
                               std::to_string(reply.exitCode) + "): " + reply.output);
        // The entry stays removed, its backup kept (the undo began, so it is never committed).
        const Reason reason = answeredByHelper(reply) ? Reason::refused : Reason::notResponding;
        self->helperUnavailable.set(
            self->newFailure({reason, reply.output}, action.displayName, Change::remove, true));
    }
    self->clearPendingUndo(action);
    self->startScan();
}

runtime::Task<> StartupItemService::rescanAfterQuit(StartupItemService* self,
                                                    runtime::CancelToken alive) {
    co_await self->deps_.scheduler.sleep(kRescanAfterQuit);
    if (!alive.cancelled()) {
        self->startScan();
    }
}

} // namespace velmo::startup
