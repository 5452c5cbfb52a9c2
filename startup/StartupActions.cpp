// The actions of StartupItemService: pause, re-enable, remove, quit, undo and commit (those
// through the helper daemon in StartupHelperMoves.cpp).

#include "protocol/Constants.h"
#include "runtime/Log.h"
#include "startup/EntryRenames.h"
#include "startup/StartupItemService.h"
#include "startup/WorkerCall.h"

#include <algorithm>
#include <chrono>

namespace velmo::startup {
namespace {

using namespace std::chrono_literals;
using Reason = StartupItemService::HelperUnavailable::Reason;
using runtime::Log;

constexpr std::string_view kLog = "startup";
constexpr auto kRescanAfterQuit = 800ms;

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
    pausedCopiesAside_.erase(serial);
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
        EntryMove move = enabled ? EntryMove{pausedPathOf(enabledPath), enabledPath, false}
                                 : EntryMove{enabledPath, pausedPathOf(enabledPath), true};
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
        EntryMove move{wasPaused ? pausedPathOf(enabledPath) : enabledPath,
                       removedPathOf(enabledPath), true};
        // One under its enabled name takes along the paused copy that may lie beside it.
        std::optional<EntryMove> copy;
        if (!wasPaused) {
            copy = EntryMove{pausedPathOf(enabledPath), removedPathOf(pausedPathOf(enabledPath)),
                             false};
        }
        removeViaHelper(this, lifetime_.token(), std::move(move), std::move(copy), item.displayName,
                        serial);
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
        EntryMove move{removedPathOf(enabledPath),
                       action.wasPaused ? pausedPathOf(enabledPath) : enabledPath,
                       action.wasPaused};
        // The paused copy the removal took along comes back after its entry.
        std::optional<EntryMove> copy;
        if (pausedCopiesAside_.erase(action.serial) > 0) {
            copy = pausedCopyBack(enabledPath);
        }
        restoreViaHelper(this, lifetime_.token(), action, std::move(move), std::move(copy));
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
    pausedCopiesAside_.erase(action.serial);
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
    const std::string paused = pausedPathOf(enabledPath);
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

runtime::Task<> StartupItemService::rescanAfterQuit(StartupItemService* self,
                                                    runtime::CancelToken alive) {
    co_await self->deps_.scheduler.sleep(kRescanAfterQuit);
    if (!alive.cancelled()) {
        self->startScan();
    }
}

} // namespace velmo::startup
