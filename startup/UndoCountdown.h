#pragma once

#include "platform/Announcer.h"
#include "runtime/Published.h"
#include "runtime/Scheduler.h"
#include "startup/StartupItemService.h"

#include <chrono>
#include <optional>
#include <string>

namespace velmo::startup {

// The undo toast's countdown: six seconds in sixty steps while the toast is on screen; at the
// end a removal is committed and the pending undo cleared if it is still the one counted. The
// toast starts it when it shows (and whenever it shows another action) and stops it when it
// goes; nothing is committed while it is stopped. Main thread.
class UndoCountdown {
public:
    using UndoAction = StartupItemService::UndoAction;
    static constexpr std::chrono::seconds kWindow{6};
    static constexpr int kSteps = 60;

    UndoCountdown(runtime::Scheduler& scheduler, StartupItemService& service,
                  platform::Announcer& announcer);
    UndoCountdown(const UndoCountdown&) = delete;
    UndoCountdown& operator=(const UndoCountdown&) = delete;

    // Counts `action` from 0, announcing it, unless this very action is already counting.
    void start(const UndoAction& action);
    // Stops without committing or clearing anything.
    void stop();
    // The toast's Undo button: ends the countdown at once, then undoes the pause or removal.
    void undo();

    bool running() const { return timer_.pending(); }
    // The action being counted (or last counted).
    const std::optional<UndoAction>& action() const { return action_; }

    // The part of the window gone by, 0 to 1 in steps of 1/60; the ring shows 1 − elapsed.
    runtime::Published<double> elapsed;

    // "Removed" or "Paused".
    static std::string kindWord(UndoAction::Kind kind);
    // "<kind> <name>. Six seconds to undo."
    static std::string announcement(const UndoAction& action);

private:
    void step();

    runtime::Scheduler& sched_;
    StartupItemService& service_;
    platform::Announcer& announcer_;
    std::optional<UndoAction> action_;
    int step_ = 0;
    runtime::Cancellable timer_;
};

} // namespace velmo::startup
