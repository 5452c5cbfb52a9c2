#include "startup/HelperToastTimer.h"

#include "startup/Announce.h"
#include "startup/NamedText.h"

namespace velmo::startup {

HelperToastTimer::HelperToastTimer(runtime::Scheduler& scheduler, StartupItemService& service,
                                   platform::Announcer& announcer)
    : sched_(scheduler), service_(service), announcer_(announcer) {}

std::string HelperToastTimer::lead(const HelperUnavailable& state) {
    const std::string verb = state.undoing ? "restore" : "remove";
    return state.reason == HelperUnavailable::Reason::notApproved
               ? "Approve Velmo under Allow in the Background to " + verb
               : "Helper isn't responding. Couldn't " + verb;
}

std::string HelperToastTimer::announcement(const HelperUnavailable& state) {
    const char* tail = ". System Settings is now open.";
    if (state.reason == HelperUnavailable::Reason::notResponding) {
        // After a failed undo there is nothing to try again: the remedy is the helper itself.
        tail = state.undoing ? ". Press Reinstall to rebuild the helper."
                             : ". Press Reinstall to try again.";
    }
    return platformTextAround(lead(state) + " ", state.displayName, tail);
}

void HelperToastTimer::start(const HelperUnavailable& state) {
    if (running() && state_ == state) {
        return;
    }
    state_ = state;
    announceForAccessibility(announcer_, announcement(state));
    timer_ = sched_.after(kShownFor, [this, state] {
        if (service_.helperUnavailable.get() == state) {
            service_.helperUnavailable.set(std::nullopt);
        }
    });
}

void HelperToastTimer::stop() {
    timer_.cancel();
}

} // namespace velmo::startup
