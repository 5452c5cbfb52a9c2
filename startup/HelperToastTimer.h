#pragma once

#include "platform/Announcer.h"
#include "runtime/Scheduler.h"
#include "startup/StartupItemService.h"

#include <chrono>
#include <optional>
#include <string>

namespace velmo::startup {

// The helper toast's auto-dismiss: seven seconds after the toast began showing a failure, the
// failure is cleared if it is still that one. Keyed by the failure's value, so a newer failure
// starts it afresh. The toast starts it when it shows and stops it when it goes. Main thread.
class HelperToastTimer {
public:
    using HelperUnavailable = StartupItemService::HelperUnavailable;
    static constexpr std::chrono::seconds kShownFor{7};

    HelperToastTimer(runtime::Scheduler& scheduler, StartupItemService& service,
                     platform::Announcer& announcer);
    HelperToastTimer(const HelperToastTimer&) = delete;
    HelperToastTimer& operator=(const HelperToastTimer&) = delete;

    // Announces `state` and times it, unless this very failure is already being timed.
    void start(const HelperUnavailable& state);
    void stop();
    bool running() const { return timer_.pending(); }

    // The sentence before the app's name, by reason and by whether an undo failed (for a
    // refusal, by the action the user took), in the original words: the toast shows it and
    // speaks it, each in this platform's words. Empty when the name comes first.
    static std::string lead(const HelperUnavailable& state);
    // The words after the name, for a row whose files changed ("NAME changed; look again");
    // empty for the others.
    static std::string trail(const HelperUnavailable& state);
    // What the toast has spoken for it.
    static std::string announcement(const HelperUnavailable& state);

private:
    runtime::Scheduler& sched_;
    StartupItemService& service_;
    platform::Announcer& announcer_;
    std::optional<HelperUnavailable> state_;
    runtime::Cancellable timer_;
};

} // namespace velmo::startup
