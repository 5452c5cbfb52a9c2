/*
 * Pairs a StartupItemService, built from the shared fakes, with a model of the undo toast, so
 * property tests can press Undo and let time pass as a user would. A subscription shows each new
 * pending undo. tick commits a removal once its window has passed, unless Undo stopped it first.
 */
#include "tests/startup/property/AppUnderTest.h"

namespace velmo::startup::property {

AppUnderTest::AppUnderTest(runtime::Scheduler& scheduler, runtime::Worker& worker,
                           StartupSources sources, AppFakes& fakes, StartupHelper& helper,
                           Events events)
    : sched_(scheduler), events_(std::move(events)),
      service_(StartupItemService::Dependencies{
          scheduler, worker, fakes.defaults, std::move(sources), fakes.installed, fakes.registry,
          fakes.processes, fakes.runner, helper,
          [] { return std::vector<monitor::ProcessSnapshot>{}; },
          [](const std::optional<std::string>&) {}, FileProbe::system(),
          static_cast<std::uint32_t>(::geteuid()), &fakes.terminator}) {
    // Held for the object's lifetime, so the toast follows each change to the pending undo.
    subscriptions_.push_back(
        service_.pendingUndo.subscribe([this](const std::optional<UndoAction>& a) { show(a); }));
    subscriptions_.push_back(
        service_.helperUnavailable.subscribe([this](const std::optional<Failure>& failure) {
            // A cleared failure, or no failed handler, reports nothing.
            if (failure && events_.failed) {
                events_.failed(*failure);
            }
        }));
}

const StartupItem* AppUnderTest::row(const std::string& id) const {
    for (const auto& item : service_.items.get()) {
        if (item.id == id) {
            return &item;
        }
    }
    return nullptr;
}

void AppUnderTest::show(const std::optional<UndoAction>& action) {
    if (!action) {
        shown_.reset();
        return;
    }
    // The same action shown again keeps its window running.
    if (shown_ == action) {
        return;
    }
    shown_ = action;
    windowEnds_ = sched_.now() + kUndoWindow;
    windowStopped_ = false;
    // A new action gets its own chance to be committed or undone, even if the previous one was.
    committed_ = false;
}

std::optional<AppUnderTest::UndoAction> AppUnderTest::pressUndo() {
    // The button stays while the toast does, and may be pressed again.
    if (!shown_ || committed_) {
        return std::nullopt;
    }
    // The toast stops its window first, so a removal being restored is never committed.
    windowStopped_ = true;
    const UndoAction action = *shown_;
    if (action.kind == UndoAction::Kind::removed) {
        service_.undoRemove(action);
    } else {
        service_.undoPause(action);
    }
    return action;
}

void AppUnderTest::tick() {
    // committed_ makes this act once per action; later ticks return here.
    if (!shown_ || windowStopped_ || committed_ || sched_.now() < windowEnds_) {
        return;
    }
    committed_ = true;
    const UndoAction action = *shown_;
    if (action.kind == UndoAction::Kind::removed) {
        if (events_.committing) {
            events_.committing(action);
        }
        service_.commitRemoval(action);
    }
    // A newer action's undo is left alone.
    if (service_.pendingUndo.get() == action) {
        service_.pendingUndo.set(std::nullopt);
    }
}

} // namespace velmo::startup::property
