// The actions of StartupItemService that go through the helper daemon: its moves of the entries
// in the system's folders, and the undo of a removal that failed.

#include "protocol/Constants.h"
#include "runtime/Log.h"
#include "startup/EntryRenames.h"
#include "startup/RowCheck.h"
#include "startup/StartupItemService.h"
#include "startup/WorkerCall.h"

#include <filesystem>
#include <utility>

namespace velmo::startup {
namespace {

using helperclient::HelperReadiness;
using Reason = StartupItemService::HelperUnavailable::Reason;
using runtime::Log;

constexpr std::string_view kLog = "startup";
// The helper's answer to a move it made; any other success found nothing under the source name.
constexpr std::string_view kMovedReply = protocol::kMoveMadeReply;

bool exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::symlink_status(path, ec).type() !=
           std::filesystem::file_type::not_found;
}

// Under its backup name, with its own name free: a backup beside the file is an older one.
bool liesAside(const std::string& own, const std::string& backup) {
    return exists(backup) && !exists(own);
}

bool isRegularFile(const std::string& path) {
    std::error_code ec;
    return std::filesystem::symlink_status(path, ec).type() == std::filesystem::file_type::regular;
}

Reason reasonFor(HelperReadiness readiness) {
    return readiness == HelperReadiness::needsApproval ? Reason::notApproved
                                                       : Reason::notResponding;
}

} // namespace

runtime::Task<std::optional<StartupItemService::MoveFailure>>
StartupItemService::moveThroughHelper(StartupItemService* self, runtime::CancelToken alive,
                                      EntryMove move, const EntryChangeQueue::Change* change,
                                      SourceFound* found) {
    StartupHelper& helper = self->deps_.helper;
    auto first = helper.moveLaunchAgentPlist(move.from, move.to);
    const protocol::HelperReply reply = co_await std::move(first);
    if (found) {
        *found = reply.exitCode != 0 || reply.output == kMovedReply ? SourceFound::moved
                                                                    : SourceFound::goneAtFirst;
    }
    if (alive.cancelled() || reply.exitCode == 0) {
        co_return std::nullopt;
    }
    if (answeredByHelper(reply)) {
        Log::warning(kLog, "Helper refused the move (" + std::to_string(reply.exitCode) +
                               "): " + reply.output);
        co_return MoveFailure{Reason::refused, reply.output};
    }
    // Undone meanwhile: no retry goes out after the user's last word, and no reinstall drops
    // the connection its undo would otherwise follow the move on.
    if (change && self->queue_.followed(*change)) {
        Log::warning(kLog, "Helper move failed (" + std::to_string(reply.exitCode) +
                               "): " + reply.output + "; changed again meanwhile, not retried");
        co_return MoveFailure{Reason::notResponding, reply.output};
    }
    Log::warning(kLog, "Helper move failed (" + std::to_string(reply.exitCode) +
                           "): " + reply.output + "; reinstalling and trying once more");
    auto reinstall = helper.reinstallIfStale(true);
    co_await std::move(reinstall);
    if (alive.cancelled()) {
        co_return std::nullopt;
    }
    if (change && self->queue_.followed(*change)) {
        Log::warning(kLog, "Helper reinstalled; changed again meanwhile, the move not retried");
        co_return MoveFailure{Reason::notResponding, reply.output};
    }
    auto second = helper.moveLaunchAgentPlist(move.from, move.to);
    const protocol::HelperReply retry = co_await std::move(second);
    if (found) {
        *found = retry.exitCode != 0 || retry.output == kMovedReply ? SourceFound::moved
                                                                    : SourceFound::goneOnRetry;
    }
    if (alive.cancelled() || retry.exitCode == 0) {
        co_return std::nullopt;
    }
    Log::warning(kLog, "Helper move failed again (" + std::to_string(retry.exitCode) +
                           "): " + retry.output);
    co_return MoveFailure{answeredByHelper(retry) ? Reason::refused : Reason::notResponding,
                          retry.output};
}

StartupItemService::EntryMove StartupItemService::pausedCopyBack(const std::string& enabledPath) {
    return {removedPathOf(pausedPathOf(enabledPath)), pausedPathOf(enabledPath), false};
}

// The paused copy first, then the entry: should the helper refuse the entry, the copy comes back,
// so both go aside or neither does. A copy's move that was not answered may still be made: the
// entry stays, and the removal's undo brings back whatever lies aside. A copy the helper refuses
// to move stays, and the entry goes alone, as before copies went along: the system's folders keep
// what a removal set aside, so an older removal's copy can hold the name for good, and a helper
// older than the app knows no such move; neither may keep the entry from being removed.
// `setAside` says whether the entry went: a move that found nothing under the entry's name set
// nothing aside (the change before the removal may have left the entry under its other name)
// unless the copy went, or an earlier try of its own whose answer was lost made it.
runtime::Task<std::optional<StartupItemService::MoveFailure>>
StartupItemService::moveAsideThroughHelper(StartupItemService* self, runtime::CancelToken alive,
                                           EntryMove move, std::optional<EntryMove> copy,
                                           std::uint64_t serial, bool* setAside) {
    bool copyMoved = false;
    if (copy) {
        SourceFound copyFound = SourceFound::moved;
        auto movingCopy = moveThroughHelper(self, alive, *copy, nullptr, &copyFound);
        auto failure = co_await std::move(movingCopy);
        if (alive.cancelled()) {
            co_return std::nullopt;
        }
        if (failure && failure->reason == Reason::refused) {
            Log::warning(kLog, "The paused copy " + copy->from + " stays: " + failure->detail);
            copy.reset();
        } else if (serial != 0) {
            self->pausedCopiesAside_.insert(serial);
        }
        if (failure && copy) {
            co_return failure;
        }
        copyMoved = copy && copyFound == SourceFound::moved;
    }
    const std::string to = move.to;
    SourceFound found = SourceFound::moved;
    auto moving = moveThroughHelper(self, alive, std::move(move), nullptr, &found);
    auto failure = co_await std::move(moving);
    if (alive.cancelled()) {
        co_return failure;
    }
    if (!failure && found != SourceFound::moved && !copyMoved) {
        const bool retried = found == SourceFound::goneOnRetry;
        auto landing = onWorker<bool>(self->deps_.scheduler, self->deps_.worker,
                                      [to, retried] { return landedAnyway(to, false, retried); });
        const auto landed = co_await landing;
        if (alive.cancelled()) {
            co_return std::nullopt;
        }
        *setAside = landed.value_or(true);
    }
    if (!copy || !failure || failure->reason != Reason::refused) {
        co_return failure;
    }
    auto movingBack = moveThroughHelper(self, alive, EntryMove{copy->to, copy->from, false});
    const auto notBack = co_await std::move(movingBack);
    if (alive.cancelled()) {
        co_return std::nullopt;
    }
    if (notBack) {
        Log::warning(kLog, "The paused copy of a removal the helper refused stays aside as " +
                               copy->to + ": " + notBack->detail);
    } else {
        self->pausedCopiesAside_.erase(serial);
    }
    co_return failure;
}

runtime::Task<> StartupItemService::setEnabledViaHelper(StartupItemService* self,
                                                        runtime::CancelToken alive, bool enabled,
                                                        RowChange change) {
    const EntryChangeQueue::Turn turn(change.change);
    auto starting = inTurn(self, alive, change);
    const std::optional<bool> shown = co_await std::move(starting);
    if (!shown) {
        co_return;
    }
    if (!*shown) {
        self->endEnabledChange(enabled, change, Outcome::notMoved, rowChanged(change.row));
        co_return;
    }
    auto& queued = *change.change;
    // Undone before its move went out, or the undo of a pause that surely moved nothing: there
    // is nothing to move, and nothing to say.
    HelperReadiness readiness = HelperReadiness::ready;
    const std::string& enabledPath = *change.row.plistURL;
    EntryMove move = enabled ? EntryMove{pausedPathOf(enabledPath), enabledPath, false}
                             : EntryMove{enabledPath, pausedPathOf(enabledPath), true};
    if (!queued.movesNothing()) {
        auto asking = self->deps_.helper.ensureHelperReady();
        readiness = co_await std::move(asking);
        if (alive.cancelled()) {
            co_return;
        }
    }
    if (queued.movesNothing()) {
        auto holding = lastWordHolds(self, alive, change);
        const std::optional<bool> held = co_await std::move(holding);
        if (!held) {
            co_return;
        }
        self->endEnabledChange(enabled, change, Outcome::notMoved,
                               *held ? std::nullopt : std::optional(rowChanged(change.row)));
        co_return;
    }
    if (readiness != HelperReadiness::ready) {
        self->endEnabledChange(enabled, change, Outcome::notMoved,
                               MoveFailure{reasonFor(readiness), {}});
        co_return;
    }
    queued.moveSent = true;
    SourceFound found = SourceFound::moved;
    auto moving = moveThroughHelper(self, alive, move, &queued, &found);
    auto failure = co_await std::move(moving);
    if (alive.cancelled()) {
        co_return;
    }
    if (!failure && found != SourceFound::moved) {
        // Someone else moved the file first: done only if it lies where it was asked to go.
        const bool retried = found == SourceFound::goneOnRetry;
        auto landing = onWorker<bool>(
            self->deps_.scheduler, self->deps_.worker,
            [to = move.to, enabled, retried] { return landedAnyway(to, enabled, retried); });
        const auto landed = co_await landing;
        if (alive.cancelled()) {
            co_return;
        }
        if (!landed.value_or(true)) {
            failure = rowChanged(change.row);
        }
    }
    // A move not answered may still have been made.
    const Outcome outcome = !failure                                   ? Outcome::moved
                            : failure->reason == Reason::notResponding ? Outcome::unknown
                                                                       : Outcome::notMoved;
    if (!enabled && outcome == Outcome::moved && queued.serial != 0) {
        auto noting = notePaused(self, alive, queued.serial, move.to);
        if (!co_await std::move(noting)) {
            co_return;
        }
    }
    self->endEnabledChange(enabled, change, outcome, std::move(failure));
}

runtime::Task<> StartupItemService::removeViaHelper(StartupItemService* self,
                                                    runtime::CancelToken alive, EntryMove move,
                                                    std::optional<EntryMove> copy, RowChange change,
                                                    std::uint64_t serial) {
    const EntryChangeQueue::Turn turn(change.change);
    auto waiting = turnCame(alive, change.change);
    if (!co_await std::move(waiting)) {
        co_return;
    }
    // The row against the disk, and the paused copy beside the entry: only a regular file, as
    // the scan shows no other and the helper moves no other.
    auto looking = onWorker<std::pair<bool, bool>>(
        self->deps_.scheduler, self->deps_.worker,
        [row = change.row, check = change.check, sources = self->deps_.sources,
         copyPath = copy ? copy->from : std::string()] {
            return std::pair(!check || rowStillHolds(row, sources),
                             !copyPath.empty() && isRegularFile(copyPath));
        });
    const auto seen = co_await looking;
    if (alive.cancelled()) {
        co_return;
    }
    const bool holds = seen ? seen->first : true;
    if (!seen || !seen->second) {
        copy.reset();
    }
    if (!holds) {
        self->abandonRemoval(change, serial);
        co_return;
    }
    auto asking = self->deps_.helper.ensureHelperReady();
    const HelperReadiness readiness = co_await std::move(asking);
    if (alive.cancelled()) {
        co_return;
    }
    // Undone while the helper was asked: nothing to move, nothing to report, and the undo that
    // called it off has already scanned.
    if (!self->removalGoesAhead(serial)) {
        self->endTurn(change.change, Outcome::notMoved);
        co_return;
    }
    std::optional<MoveFailure> failure;
    if (readiness != HelperReadiness::ready) {
        failure = MoveFailure{reasonFor(readiness), {}};
    } else {
        bool setAside = true;
        auto moving = moveAsideThroughHelper(self, alive, std::move(move), std::move(copy), serial,
                                             &setAside);
        failure = co_await std::move(moving);
        if (alive.cancelled()) {
            co_return;
        }
        if (!failure && !setAside) {
            failure = rowChanged(change.row);
        }
    }
    self->endRemovalViaHelper(change, serial, std::move(failure));
}

void StartupItemService::endRemovalViaHelper(const RowChange& change, std::uint64_t serial,
                                             std::optional<MoveFailure> failure) {
    // An undo that waited for this answer goes on now; a failure it made moot is not reported.
    const bool undone = removalAnswered(serial, !failure);
    // Refused, or nothing found to move: the helper answered, and nothing went aside.
    const bool answered =
        failure && (failure->reason == Reason::refused || failure->reason == Reason::changed);
    endTurn(change.change, !failure   ? Outcome::moved
                           : answered ? Outcome::notMoved
                                      : Outcome::unknown);
    const std::string& displayName = change.row.displayName;
    if (answered && !undone) {
        // Nothing went aside, so there is nothing to undo.
        reportFailedRemoval(std::move(*failure), displayName, serial);
    } else if (failure && !undone) {
        // The move may still have been made after its answer timed out: the removal's undo
        // stays on offer, and undoing it moves back only what lies aside.
        helperUnavailable.set(newFailure(std::move(*failure), displayName, Change::remove));
    }
    startScan();
}

runtime::Task<> StartupItemService::restoreIfAside(StartupItemService* self,
                                                   runtime::CancelToken alive, UndoAction action,
                                                   Queued change) {
    const EntryChangeQueue::Turn turn(change);
    auto waiting = turnCame(alive, change);
    if (!co_await std::move(waiting)) {
        co_return;
    }
    // A failed removal usually moved nothing, and asking to move back a file that is not there
    // would only fail and say so. Its entry can still lie aside: the helper may have made the
    // move after its answer timed out. It does when its own name is free and the backup name is
    // taken; a backup beside the entry is an older one, which must not replace it.
    // The same goes for a paused copy whose move went out with it.
    const std::string& enabledPath = *action.removedFromURL;
    const std::string own = action.wasPaused ? pausedPathOf(enabledPath) : enabledPath;
    const std::string copy = pausedPathOf(enabledPath);
    const bool copySent = self->pausedCopiesAside_.contains(action.serial);
    auto looking = onWorker<std::pair<bool, bool>>(
        self->deps_.scheduler, self->deps_.worker,
        [own, backup = removedPathOf(enabledPath), copy, copySent] {
            return std::pair(liesAside(own, backup),
                             copySent && liesAside(copy, removedPathOf(copy)));
        });
    const auto aside = co_await looking;
    if (alive.cancelled()) {
        co_return;
    }
    const auto [entryAside, copyAside] = aside.value_or(std::pair(false, false));
    if (!copyAside) {
        self->pausedCopiesAside_.erase(action.serial); // nothing of it to bring back
    }
    if (entryAside) {
        auto restoring = self->restore(action, change); // the copy with it, when it lies aside
        co_await std::move(restoring);
    } else if (copyAside) {
        // Its entry stayed: the copy alone comes back.
        self->pausedCopiesAside_.erase(action.serial);
        auto restoring = restoreViaHelper(self, alive, action, std::nullopt,
                                          pausedCopyBack(enabledPath), change);
        co_await std::move(restoring);
    } else {
        self->endTurn(change, Outcome::notMoved);
        self->clearPendingUndo(action);
    }
}

runtime::Task<> StartupItemService::restoreViaHelper(StartupItemService* self,
                                                     runtime::CancelToken alive, UndoAction action,
                                                     std::optional<EntryMove> move,
                                                     std::optional<EntryMove> copy, Queued change) {
    const EntryChangeQueue::Turn turn(change);
    auto waiting = turnCame(alive, change);
    if (!co_await std::move(waiting)) {
        co_return;
    }
    // The copy only once its entry is back: both come back, or what stays aside stays together.
    std::optional<MoveFailure> failure;
    const std::optional<EntryMove>* const steps[] = {&move, &copy};
    for (const auto* step : steps) {
        if (!*step || failure) {
            continue;
        }
        auto moving = moveThroughHelper(self, alive, **step, change.get());
        failure = co_await std::move(moving);
        if (alive.cancelled()) {
            co_return;
        }
    }
    // A later change of the entry has the last word, and may be moving the entry already.
    if (failure && !self->queue_.followed(*change)) {
        // What is back, as the disk says: a move whose answers were lost may have been made.
        auto looking = onWorker<std::pair<bool, bool>>(
            self->deps_.scheduler, self->deps_.worker,
            [entry = move ? move->from : std::string(),
             copyFrom = copy ? copy->from : std::string()] {
                return std::pair(!entry.empty() && exists(entry),
                                 !copyFrom.empty() && exists(copyFrom));
            });
        const auto seen = co_await looking;
        if (alive.cancelled()) {
            co_return;
        }
        const auto aside = seen.value_or(std::pair(move.has_value(), copy.has_value()));
        if (aside.first || aside.second) {
            Log::warning(kLog, "Helper could not restore a removed entry (" + failure->detail +
                                   "); still aside: " + (aside.first ? move->from : copy->from));
            // What stays aside keeps its backup (the undo began, so it is never committed).
            auto said =
                self->newFailure(std::move(*failure), action.displayName, Change::remove, true);
            said.copyLeftAside = !aside.first;
            self->helperUnavailable.set(std::move(said));
        }
    }
    const bool last = self->endTurn(change, failure ? Outcome::unknown : Outcome::moved);
    self->clearPendingUndo(action);
    if (last) {
        self->startScan();
    }
}

} // namespace velmo::startup
