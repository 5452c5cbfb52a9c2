/*
 * Runs the undo toast's countdown by chaining timer steps: each fires after kWindow / kSteps,
 * which is 6 s / 60 = 100 ms, and advances `elapsed` by 1/60. The sixtieth step commits a removal
 * and clears the service's pending undo. start, stop and undo all cancel the pending timer first,
 * and step only reschedules from inside a fired step, so at most one step is queued at a time.
 */
#include "startup/UndoCountdown.h"

#include "startup/Announce.h"
#include "startup/NamedText.h"

namespace velmo::startup {

UndoCountdown::UndoCountdown(runtime::Scheduler& scheduler, StartupItemService& service,
                             platform::Announcer& announcer)
    : elapsed(scheduler, 0.0), sched_(scheduler), service_(service), announcer_(announcer) {}

std::string UndoCountdown::kindWord(UndoAction::Kind kind) {
    return kind == UndoAction::Kind::removed ? "Removed" : "Paused";
}

std::string UndoCountdown::announcement(const UndoAction& action) {
    // The sentence says six seconds whatever the window is.
    return platformTextAround(kindWord(action.kind) + " ", action.displayName,
                              ". Six seconds to undo.");
}

void UndoCountdown::start(const UndoAction& action) {
    // Restarting the action already counting keeps its progress instead of going back to zero.
    if (running() && action_ == action) {
        return;
    }
    timer_.cancel();
    action_ = action;
    step_ = 0;
    announceForAccessibility(announcer_, announcement(action));
    elapsed.set(0.0);
    timer_ = sched_.after(runtime::Duration(kWindow) / kSteps, [this] { step(); });
}

void UndoCountdown::stop() {
    timer_.cancel();
}

void UndoCountdown::undo() {
    timer_.cancel();
    if (!action_) {
        return;
    }
    const UndoAction action = *action_;
    if (action.kind == UndoAction::Kind::removed) {
        service_.undoRemove(action);
    } else {
        service_.undoPause(action);
    }
}

void UndoCountdown::step() {
    ++step_;
    elapsed.set(static_cast<double>(step_) / kSteps);
    // Steps 1 to 59 schedule the next one; the sixtieth leaves `elapsed` at 1.0 and finishes.
    if (step_ < kSteps) {
        timer_ = sched_.after(runtime::Duration(kWindow) / kSteps, [this] { step(); });
        return;
    }
    const UndoAction action = *action_;
    if (action.kind == UndoAction::Kind::removed) {
        service_.commitRemoval(action);
    }
    // A newer action's undo is left alone.
    if (service_.pendingUndo.get() == action) {
        service_.pendingUndo.set(std::nullopt);
    }
}

} // namespace velmo::startup
