// The actions of StartupItemService on the entries of the user's own folder, which the app
// renames itself on its worker.

#include "runtime/Log.h"
#include "startup/EntryRenames.h"
#include "startup/StartupItemService.h"
#include "startup/WorkerCall.h"

namespace velmo::startup {
namespace {

using Reason = StartupItemService::HelperUnavailable::Reason;
using runtime::Log;

constexpr std::string_view kLog = "startup";

} // namespace

runtime::Task<> StartupItemService::setEnabledLocally(StartupItemService* self,
                                                      runtime::CancelToken alive, bool enabled,
                                                      RowChange change) {
    const EntryChangeQueue::Turn turn(change.change);
    auto starting = inTurn(self, alive, change);
    const std::optional<bool> shown = co_await std::move(starting);
    if (!shown) {
        co_return;
    }
    auto& queued = *change.change;
    if (!*shown || queued.movesNothing()) {
        std::optional<MoveFailure> failure;
        if (!*shown) {
            failure = rowChanged(change.row);
        } else {
            auto holding = lastWordHolds(self, alive, change);
            const std::optional<bool> held = co_await std::move(holding);
            if (!held) {
                co_return;
            }
            if (!*held) {
                failure = rowChanged(change.row);
            }
        }
        self->endEnabledChange(enabled, change, Outcome::notMoved, std::move(failure));
        co_return;
    }
    queued.moveSent = true;
    const std::string enabledPath = *change.row.plistURL;
    const bool listed = self->usesLaunchctl(enabledPath);
    if (listed && !enabled) {
        auto unloading = launchctl(self, alive, "unload", enabledPath);
        if (!co_await std::move(unloading)) {
            co_return;
        }
    }
    const std::string paused = pausedPathOf(enabledPath);
    // With nothing under its source name, the move is done only if the entry already lies where
    // it was asked to go: else someone else moved it, and what lies there is not the row's.
    auto renaming = onWorker<std::pair<RenameResult, bool>>(
        self->deps_.scheduler, self->deps_.worker, [paused, enabledPath, enabled] {
            auto result = enabled ? renameEntry(paused, enabledPath, false)
                                  : renameEntry(enabledPath, paused, true);
            const bool landed = result.outcome != RenameOutcome::sourceMissing ||
                                landedAnyway(enabled ? enabledPath : paused, enabled, false);
            return std::pair(std::move(result), landed);
        });
    const auto renamed = co_await renaming;
    if (alive.cancelled()) {
        co_return;
    }
    const auto outcome = renamed ? std::optional(renamed->first) : std::optional<RenameResult>();
    // A paused file that is not there does not stop the load; one that stayed does. A list
    // unloaded for a pause that did not happen is loaded again.
    const bool failed = outcome && !outcome->done();
    if (listed && (enabled ? outcome && !failed : failed)) {
        auto loading = launchctl(self, alive, "load", enabledPath);
        if (!co_await std::move(loading)) {
            co_return;
        }
    }
    std::optional<MoveFailure> failure;
    if (failed) {
        Log::warning(kLog, "Local rename failed: " + outcome->reason);
        failure = MoveFailure{Reason::refused, outcome->reason};
    } else if (renamed && !renamed->second) {
        failure = rowChanged(change.row);
    }
    const Outcome moved = !outcome                                   ? Outcome::unknown
                          : outcome->outcome == RenameOutcome::moved ? Outcome::moved
                                                                     : Outcome::notMoved;
    if (!enabled && moved == Outcome::moved && change.change->serial != 0) {
        auto noting = notePaused(self, alive, change.change->serial, paused);
        if (!co_await std::move(noting)) {
            co_return;
        }
    }
    self->endEnabledChange(enabled, change, moved, std::move(failure));
}

runtime::Task<> StartupItemService::removeLocally(StartupItemService* self,
                                                  runtime::CancelToken alive, RowChange change,
                                                  bool wasPaused, std::uint64_t serial) {
    const EntryChangeQueue::Turn turn(change.change);
    auto starting = inTurn(self, alive, change);
    const std::optional<bool> shown = co_await std::move(starting);
    if (!shown) {
        co_return;
    }
    if (!*shown) {
        self->abandonRemoval(change, serial);
        co_return;
    }
    const std::string enabledPath = *change.row.plistURL;
    const bool listed = self->usesLaunchctl(enabledPath);
    if (listed) {
        auto unloading = launchctl(self, alive, "unload", enabledPath);
        if (!co_await std::move(unloading)) {
            co_return;
        }
    }
    // Undone meanwhile: the undo that called it off has already scanned.
    if (!self->removalGoesAhead(serial)) {
        self->endTurn(change.change, Outcome::notMoved);
        co_return;
    }
    auto renaming =
        onWorker<Removal>(self->deps_.scheduler, self->deps_.worker,
                          [enabledPath, wasPaused] { return removeEntry(enabledPath, wasPaused); });
    const auto outcome = co_await renaming;
    if (alive.cancelled()) {
        co_return;
    }
    const bool moved = outcome && outcome->result.outcome == RenameOutcome::moved;
    // What it moved aside is what its undo brings back and its commit deletes; nothing else.
    if (outcome && serial != 0) {
        self->setAside_[serial] = outcome->aside;
    }
    const auto underWay = self->removals_.find(serial);
    const bool committed = underWay != self->removals_.end() && underWay->second.committed;
    // An undo that waited for this answer goes on now; a failure it made moot is not reported.
    const bool undone = self->removalAnswered(serial, true);
    if (committed && moved && !undone) {
        self->deleteSetAside(serial, enabledPath);
    }
    self->endTurn(change.change, moved ? Outcome::moved : Outcome::notMoved);
    if (outcome && !outcome->result.done() && !undone) {
        Log::warning(kLog, "Local rename failed: " + outcome->result.reason);
        self->reportFailedRemoval({Reason::refused, outcome->result.reason}, change.row.displayName,
                                  serial);
        if (listed && !wasPaused) {
            auto loading = launchctl(self, alive, "load", enabledPath);
            if (!co_await std::move(loading)) {
                co_return;
            }
        }
    }
    self->startScan();
}

runtime::Task<> StartupItemService::restoreLocally(StartupItemService* self,
                                                   runtime::CancelToken alive, UndoAction action,
                                                   Queued change) {
    const EntryChangeQueue::Turn turn(change);
    auto waiting = turnCame(alive, change);
    if (!co_await std::move(waiting)) {
        co_return;
    }
    // Only what its removal moved aside comes back.
    SetAside aside;
    if (const auto it = self->setAside_.find(action.serial); it != self->setAside_.end()) {
        aside = it->second;
        self->setAside_.erase(it);
    }
    auto renaming =
        onWorker<RenameResult>(self->deps_.scheduler, self->deps_.worker,
                               [path = *action.removedFromURL, paused = action.wasPaused, aside] {
                                   return restoreEntry(path, paused, aside);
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
    const bool moved = outcome && outcome->outcome == RenameOutcome::moved;
    const bool last = self->endTurn(change, moved ? Outcome::moved : Outcome::notMoved);
    self->clearPendingUndo(action);
    // A later change of the entry scans once it has ended.
    if (last) {
        self->startScan();
    }
}

} // namespace velmo::startup
