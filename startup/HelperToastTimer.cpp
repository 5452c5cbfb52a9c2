#include "startup/HelperToastTimer.h"

#include "startup/Announce.h"
#include "startup/NamedText.h"

namespace velmo::startup {

HelperToastTimer::HelperToastTimer(runtime::Scheduler& scheduler, StartupItemService& service,
                                   platform::Announcer& announcer)
    : sched_(scheduler), service_(service), announcer_(announcer) {}

namespace {

// What an undo could not bring back: its entry (and what came with it), or only the paused copy
// its removal took along, once the entry is back.
std::string restoreVerb(const HelperToastTimer::HelperUnavailable& state) {
    return state.copyLeftAside ? "restore the paused copy of" : "restore";
}

// The action the user took, as a refusal names it.
std::string verbOf(const HelperToastTimer::HelperUnavailable& state) {
    using Change = HelperToastTimer::HelperUnavailable::Change;
    if (state.undoing) {
        return restoreVerb(state);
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
    const std::string verb = state.undoing ? restoreVerb(state) : "remove";
    switch (state.reason) {
    case HelperUnavailable::Reason::notApproved:
        return "Approve Velmo under Allow in the Background to " + verb;
    case HelperUnavailable::Reason::notResponding:
        return "Helper isn't responding. Couldn't " + verb;
    case HelperUnavailable::Reason::refused:
        break;
    case HelperUnavailable::Reason::changed:
        return {}; // the name comes first
    }
    // The change was answered, and refused: nothing to approve or reinstall.
    return "Couldn't " + verbOf(state);
}

std::string HelperToastTimer::trail(const HelperUnavailable& state) {
    // Nothing moved, and the rescan shows the row as its files are now.
    return state.reason == HelperUnavailable::Reason::changed ? " changed; look again" : "";
}

std::string HelperToastTimer::announcement(const HelperUnavailable& state) {
    const char* tail = ". System Settings is now open.";
    if (state.reason == HelperUnavailable::Reason::refused ||
        state.reason == HelperUnavailable::Reason::changed) {
        tail = ".";
    } else if (state.reason == HelperUnavailable::Reason::notResponding) {
        // After a failed undo there is nothing to try again: the remedy is the helper itself.
        tail = state.undoing ? ". Press Reinstall to rebuild the helper."
                             : ". Press Reinstall to try again.";
    }
    const std::string before = lead(state);
    return platformTextAround(before.empty() ? before : before + " ", state.displayName,
                              trail(state) + tail);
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
