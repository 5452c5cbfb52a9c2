#include "startup/HelperToastTimer.h"

#include "startup/Announce.h"
#include "startup/NamedText.h"

namespace velmo::startup {

HelperToastTimer::HelperToastTimer(runtime::Scheduler& scheduler, StartupItemService& service,
                                   platform::Announcer& announcer)
    : sched_(scheduler), service_(service), announcer_(announcer) {}

namespace {

// The action the user took, as a refusal names it.
std::string verbOf(const HelperToastTimer::HelperUnavailable& state) {
    using Change = HelperToastTimer::HelperUnavailable::Change;
    if (state.undoing) {
        return "restore";
    }
    switch (state.change) {
    case Change::pause:
        return "pause";
    case Change::reEnable:
        return "re-enable";
    case Change::remove:
        break;
    }
    return "remove";
}

} // namespace

std::string HelperToastTimer::lead(const HelperUnavailable& state) {
    const std::string verb = state.undoing ? "restore" : "remove";
    switch (state.reason) {
    case HelperUnavailable::Reason::notApproved:
        return "Approve Velmo under Allow in the Background to " + verb;
    case HelperUnavailable::Reason::notResponding:
        return "Helper isn't responding. Couldn't " + verb;
    case HelperUnavailable::Reason::refused:
        break;
    }
    // The change was answered, and refused: nothing to approve or reinstall.
    return "Couldn't " + verbOf(state);
}

std::string HelperToastTimer::announcement(const HelperUnavailable& state) {
    const char* tail = ". System Settings is now open.";
    if (state.reason == HelperUnavailable::Reason::refused) {
        tail = ".";
    } else if (state.reason == HelperUnavailable::Reason::notResponding) {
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
