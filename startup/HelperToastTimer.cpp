#include "startup/HelperToastTimer.h"

#include "core/PlatformWords.h"
#include "startup/Announce.h"

namespace velmo::startup {

HelperToastTimer::HelperToastTimer(runtime::Scheduler& scheduler, StartupItemService& service,
                                   platform::Announcer& announcer)
    : sched_(scheduler), service_(service), announcer_(announcer) {}

std::string HelperToastTimer::announcement(const HelperUnavailable& state) {
    if (state.reason == HelperUnavailable::Reason::notResponding) {
        return core::platformText("Helper isn't responding. Couldn't remove " + state.displayName +
                                  ". Press Reinstall to try again.");
    }
    return core::platformText("Approve Velmo under Allow in the Background to remove " +
                              state.displayName + ". System Settings is now open.");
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
