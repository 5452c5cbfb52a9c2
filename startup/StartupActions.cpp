// The actions of StartupItemService: pause, re-enable, remove, quit, undo and commit (those
// through the helper daemon in StartupHelperMoves.cpp).

#include "protocol/Constants.h"
#include "runtime/Log.h"
#include "startup/EntryRenames.h"
#include "startup/RowCheck.h"
#include "startup/StartupItemService.h"
#include "startup/WorkerCall.h"

#include <algorithm>
#include <chrono>
#include <utility>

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
    setAside_.erase(serial);
    if (pendingUndo.get() && pendingUndo.get()->kind == UndoAction::Kind::removed &&
        pendingUndo.get()->serial == serial) {
        pendingUndo.set(std::nullopt);
    }
    helperUnavailable.set(newFailure(std::move(failure), displayName, Change::remove));
}

StartupItemService::MoveFailure StartupItemService::rowChanged(const StartupItem& row) {
    Log::info(kLog, "The files behind " + row.displayName +
                        " changed since the scan; nothing moved, scanning again");
    return {Reason::changed, "Its files changed since the list was read"};
}

void StartupItemService::abandonRemoval(const RowChange& change, std::uint64_t serial) {
    // An undo that called it off meanwhile has scanned and said nothing; else it is said.
    const bool said = removalGoesAhead(serial);
    removals_.erase(serial);
    endTurn(change.change, Outcome::notMoved);
    if (said) {
        reportFailedRemoval(rowChanged(change.row), change.row.displayName, serial);
        startScan();
    }
}

runtime::Task<bool> StartupItemService::turnCame(runtime::CancelToken alive, Queued change) {
    if (const Queued before = change->before) {
        co_await before->done;
    }
    // A copy: the list is let go once this change ends.
    const std::vector<Queued> beside = change->besideBefore;
    for (const auto& other : beside) {
        co_await other->done;
    }
    co_return !alive.cancelled();
}

runtime::Task<std::optional<bool>>
StartupItemService::inTurn(StartupItemService* self, runtime::CancelToken alive, RowChange change) {
    auto waiting = turnCame(alive, change.change);
    if (!co_await std::move(waiting)) {
        co_return std::nullopt;
    }
    if (change.change->calledOff) {
        co_return true;
    }
    if (change.undoes != 0) {
        auto holding = pausedFileHolds(self, change.undoes, *change.row.plistURL);
        const bool holds = co_await std::move(holding);
        if (alive.cancelled() || !holds) {
            co_return alive.cancelled() ? std::nullopt : std::optional(false);
        }
        // Another file that a login reads first for the entry by now (the user's own copy, which
        // may switch it off), or the entry's own keys switching it off since, decide whether it
        // starts: the Undo would change nothing a login does, and says so rather than report done.
        auto reading = rowHolds(self, change.row, &entryWouldStartFrom);
        const bool starts = co_await std::move(reading);
        co_return alive.cancelled() ? std::nullopt : std::optional(starts);
    }
    if (!change.check && !change.checkEntry) {
        co_return true;
    }
    auto checking =
        rowHolds(self, change.row, change.check ? &rowStillHolds : &entryStillReadsFrom);
    const bool holds = co_await std::move(checking);
    if (alive.cancelled()) {
        co_return std::nullopt;
    }
    co_return holds;
}

runtime::Task<bool> StartupItemService::notePaused(StartupItemService* self,
                                                   runtime::CancelToken alive, std::uint64_t serial,
                                                   std::string paused) {
    auto identifying = onWorker<std::optional<FileId>>(self->deps_.scheduler, self->deps_.worker,
                                                       [paused] { return fileIdOf(paused); });
    const auto id = co_await identifying;
    if (alive.cancelled()) {
        co_return false;
    }
    if (id && *id) {
        self->lastPaused_ = std::pair(serial, **id);
    }
    co_return true;
}

runtime::Task<bool> StartupItemService::pausedFileHolds(StartupItemService* self,
                                                        std::uint64_t serial,
                                                        std::string enabledPath) {
    const auto noted = std::exchange(self->lastPaused_, std::nullopt);
    if (!noted || noted->first != serial) {
        co_return true;
    }
    // Another file under the paused name by now (a member's move kept the pause's as the older
    // copy) is not the undo's to give back. With none there, the file back under the enabled
    // name (an Enable since) must be the pause's own: another one brought back by that Enable is
    // not what the pause set aside, and the Undo would report done what it never gave back.
    // Neither name holding anything is for the move to find, and say.
    auto identifying = onWorker<bool>(
        self->deps_.scheduler, self->deps_.worker, [enabledPath, id = noted->second] {
            if (const auto paused = fileIdOf(pausedPathOf(enabledPath))) {
                return *paused == id;
            }
            const auto back = fileIdOf(enabledPath);
            return !back || *back == id;
        });
    const auto same = co_await identifying;
    co_return same.value_or(true);
}

runtime::Task<std::optional<bool>> StartupItemService::lastWordHolds(StartupItemService* self,
                                                                     runtime::CancelToken alive,
                                                                     RowChange change) {
    // An Enable called off by a pause leaves the disk as the change before it left it, which the
    // pause, the user's last word, takes as its own: the entry must still be read from the row's
    // file, paused, or that pause stopped nothing a login starts (the file may be back under its
    // enabled name by another's hand since).
    if (!change.change->calledOff || change.change->kind != EntryChangeQueue::Kind::enable) {
        co_return true;
    }
    auto checking = rowHolds(self, change.row, &entryStillPausedAt);
    const bool holds = co_await std::move(checking);
    if (alive.cancelled()) {
        co_return std::nullopt;
    }
    co_return holds;
}

runtime::Task<bool> StartupItemService::launchctl(StartupItemService* self,
                                                  runtime::CancelToken alive, std::string verb,
                                                  std::string path) {
    std::vector<std::string> arguments{std::move(verb), std::move(path)};
    auto running = self->runLaunchctl(std::move(arguments));
    co_await std::move(running);
    co_return !alive.cancelled();
}

runtime::Task<bool> StartupItemService::rowHolds(StartupItemService* self, StartupItem row,
                                                 RowCheckFn check) {
    auto checking = onWorker<bool>(self->deps_.scheduler, self->deps_.worker,
                                   [row = std::move(row), sources = self->deps_.sources, check] {
                                       return check(row, sources);
                                   });
    const auto holds = co_await checking;
    // A check that could not run is no reason to refuse what the user asked.
    co_return holds.value_or(true);
}

bool StartupItemService::endTurn(const Queued& change, Outcome outcome) {
    const bool last = !queue_.followed(*change);
    queue_.finish(change, outcome);
    return last;
}

void StartupItemService::endEnabledChange(bool enabled, const RowChange& change, Outcome outcome,
                                          std::optional<MoveFailure> failure) {
    // A later change of the entry (an undo, or the row's own next action) has the last word:
    // it says how it went and scans again once it has ended.
    if (!endTurn(change.change, outcome)) {
        return;
    }
    if (failure) {
        // A change its opposite called off fails only as that opposite, the user's last word.
        reportFailure(std::move(*failure), change.row.id, change.row.displayName,
                      changeOf(enabled != change.change->calledOff));
    }
    startScan();
}

void StartupItemService::clearPendingUndo(const UndoAction& action) {
    // A newer action's undo stays on offer.
    if (pendingUndo.get() == action) {
        pendingUndo.set(std::nullopt);
    }
}

void StartupItemService::showEnabled(const std::string& itemID, bool enabled) {
    supersedeScans();
    auto list = items.get();
    if (const auto it = std::find_if(list.begin(), list.end(),
                                     [&](const StartupItem& i) { return i.id == itemID; });
        it != list.end()) {
        it->isEnabled = enabled;
        items.set(std::move(list));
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
    showEnabled(item.id, enabled);
    const std::string& enabledPath = *item.plistURL;
    const std::uint64_t serial = recordUndo && !enabled ? nextSerial_++ : 0;
    if (serial != 0) {
        pendingUndo.set(UndoAction{UndoAction::Kind::paused, item.id, item.displayName,
                                   deps_.scheduler.wallNow(), std::nullopt, false, serial,
                                   enabledPath});
    }
    auto change =
        queue_.add(enabled ? EntryChangeQueue::Kind::enable : EntryChangeQueue::Kind::pause,
                   enabledPath, serial, nullptr, item.isEnabled);
    // Without a change, this one and the one before it, not sent yet, cancel out: that one ends
    // without moving anything and scans again.
    if (change) {
        changeEnabled(enabled, item, std::move(change), true);
    } else if (enabled) {
        withdrawUndoOfCalledOffPause(item.id, enabledPath);
    } else if (serial != 0) {
        // A pause that calls off the Enable before it leaves paused the file that lies paused
        // now, which the row showed: that one, and no other put there later, is its Undo's to
        // give back.
        notePaused(this, lifetime_.token(), serial, pausedPathOf(enabledPath));
    }
}

void StartupItemService::withdrawUndoOfCalledOffPause(const std::string& itemID,
                                                      const std::string& enabledPath) {
    // A pause called off set nothing aside: its Undo would bring back whatever lies under the
    // paused name by then, which is not what the user paused.
    const auto& undo = pendingUndo.get();
    if (!undo || undo->kind != UndoAction::Kind::paused || undo->itemID != itemID) {
        return;
    }
    const auto pause = queue_.find(EntryChangeQueue::Kind::pause, enabledPath, undo->serial);
    if (pause && pause->calledOff) {
        pendingUndo.set(std::nullopt);
    }
}

void StartupItemService::changeEnabled(bool enabled, const StartupItem& item, Queued change,
                                       bool check, std::uint64_t undoes) {
    // Only a change with nothing of the app's before it finds the disk as the row was read.
    const bool first = change->firstInLine;
    RowChange rowChange{item, check && first, std::move(change), check && !first, undoes};
    if (changedByHelper(*item.plistURL)) {
        setEnabledViaHelper(this, lifetime_.token(), enabled, std::move(rowChange));
    } else {
        setEnabledLocally(this, lifetime_.token(), enabled, std::move(rowChange));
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
    auto change = queue_.add(EntryChangeQueue::Kind::remove, enabledPath, serial);
    if (recordUndo) {
        removals_[serial].change = change;
    }
    RowChange rowChange{item, change->firstInLine, std::move(change)};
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
        removeViaHelper(this, lifetime_.token(), std::move(move), std::move(copy),
                        std::move(rowChange), serial);
    } else {
        removeLocally(this, lifetime_.token(), std::move(rowChange), wasPaused, serial);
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
    pendingUndo.set(std::nullopt);
    if (action.pausedURL) {
        // After the pause it undoes: called off if that has not gone out yet, else in its turn.
        reEnable(action,
                 queue_.find(EntryChangeQueue::Kind::pause, *action.pausedURL, action.serial));
    }
}

void StartupItemService::reEnable(const UndoAction& action, Queued undoes) {
    std::optional<bool> shown;
    const auto& rows = items.get();
    if (const auto it = std::find_if(rows.begin(), rows.end(),
                                     [&](const StartupItem& i) { return i.id == action.itemID; });
        it != rows.end()) {
        shown = it->isEnabled;
    }
    showEnabled(action.itemID, true);
    auto change =
        queue_.add(EntryChangeQueue::Kind::enable, *action.pausedURL, 0, std::move(undoes), shown);
    if (!change) {
        return;
    }
    // The very file paused, which may no longer be the one the row's own actions move (another
    // folder's copy may read first by now).
    StartupItem paused;
    const auto& list = items.get();
    if (const auto it = std::find_if(list.begin(), list.end(),
                                     [&](const StartupItem& i) { return i.id == action.itemID; });
        it != list.end()) {
        paused = *it;
    }
    paused.id = action.itemID;
    paused.displayName = action.displayName;
    paused.plistURL = action.pausedURL;
    paused.switchedOffByKeys = false;
    changeEnabled(true, paused, std::move(change), false, action.serial);
}

void StartupItemService::undoRemove(const UndoAction& given) {
    const UndoAction action = given;
    if (!action.removedFromURL) {
        return;
    }
    restoring_.insert(action.serial);
    if (failedRemovals_.erase(action.serial) > 0) {
        restoreIfAside(this, lifetime_.token(), action, queueRestore(action));
        return;
    }
    // An undo comes after the removal it undoes: a move back that overtook the removal's own
    // would find nothing, and the removal would then go through unseen.
    if (const auto it = removals_.find(action.serial); it != removals_.end()) {
        if (!it->second.moveSent) {
            it->second.calledOff = true;
            if (it->second.change) {
                it->second.change->calledOff = true;
            }
            clearPendingUndo(action);
            startScan();
        } else {
            // In line now, once however often it is pressed: a change asked after the undo waits
            // for its move back.
            it->second.undo = action;
            if (!it->second.restoring) {
                it->second.restoring = queueRestore(action);
            }
        }
        return;
    }
    restore(action, queueRestore(action));
}

StartupItemService::Queued StartupItemService::queueRestore(const UndoAction& action) {
    return queue_.add(EntryChangeQueue::Kind::restore, *action.removedFromURL, action.serial);
}

runtime::Task<> StartupItemService::restore(const UndoAction& action, Queued change) {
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
        return restoreViaHelper(this, lifetime_.token(), action, std::move(move), std::move(copy),
                                std::move(change));
    }
    return restoreLocally(this, lifetime_.token(), action, std::move(change));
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

bool StartupItemService::removalAnswered(std::uint64_t serial, bool known) {
    const auto it = removals_.find(serial);
    if (it == removals_.end()) {
        return false;
    }
    const std::optional<UndoAction> undo = std::move(it->second.undo);
    Queued restoring = std::move(it->second.restoring);
    removals_.erase(it);
    if (undo && !restoring) {
        restoring = queueRestore(*undo);
    }
    if (!undo) {
        if (!known) {
            failedRemovals_.insert(serial);
        }
        return false;
    }
    if (known) {
        restore(*undo, std::move(restoring));
    } else {
        restoreIfAside(this, lifetime_.token(), *undo, std::move(restoring));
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
    // What the helper set aside in the system's folders stays for the administrator.
    if (changedByHelper(*action.removedFromURL)) {
        return;
    }
    // Only once it is known what went aside.
    if (const auto it = removals_.find(action.serial); it != removals_.end()) {
        it->second.committed = true;
        return;
    }
    deleteSetAside(action.serial, *action.removedFromURL);
}

void StartupItemService::deleteSetAside(std::uint64_t serial, const std::string& enabledPath) {
    const auto it = setAside_.find(serial);
    if (it == setAside_.end()) {
        return;
    }
    deps_.worker.post([path = enabledPath, aside = it->second] { deleteRemoved(path, aside); });
    setAside_.erase(it);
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

runtime::Task<> StartupItemService::rescanAfterQuit(StartupItemService* self,
                                                    runtime::CancelToken alive) {
    co_await self->deps_.scheduler.sleep(kRescanAfterQuit);
    if (!alive.cancelled()) {
        self->startScan();
    }
}

} // namespace velmo::startup
