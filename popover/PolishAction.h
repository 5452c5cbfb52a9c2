#pragma once

#include "design/values/Animation.h"
#include "monitor/MemorySnapshot.h"
#include "runtime/CancelToken.h"
#include "runtime/Scheduler.h"

#include <chrono>
#include <cstdint>
#include <memory>

namespace velmo::core {
class AppSettings;
class ClearState;
} // namespace velmo::core
namespace velmo::helperclient {
class HelperManager;
}
namespace velmo::platform {
class Haptics;
class MemorySource;
} // namespace velmo::platform
namespace velmo::protocol {
struct HelperReply;
}
namespace velmo::runtime {
class NotificationCenter;
}
namespace velmo::shell {
class AppQuitter;
class PolishRoutine;
} // namespace velmo::shell

namespace velmo::popover {

class CelebrationPlayer;
class PopoverMonitor;
class PopoverState;

// What a tap on the ring does. It celebrates at once, drains the ring, sends the DNS flush and
// the purge together, and shows the outcome after a fixed display budget whatever the helper
// does: an answer after the budget never holds the user up. Then it calms the machine's look,
// closes the popover and lets the ring ease back to the real value. One run at a time; an
// 18-second watchdog ends a run that hangs, for good.
//
// A run is a chain of steps on the scheduler, each a Cancellable of the run, timed from the
// steady clock. Main thread only.
class PolishAction {
public:
    // From the start of a run (the moment sound is known) to the outcome.
    static constexpr std::chrono::milliseconds kBudgetReady{2650};
    static constexpr std::chrono::milliseconds kBudgetNotReady{1300};
    // Outcome to the ring's scale easing back.
    static constexpr std::chrono::milliseconds kScaleBackDelay{600};
    static constexpr double kScaleBackSeconds = 0.8;
    static constexpr double kCelebrationScale = 1.08;
    // Scale easing back to "VelmoClosePopover".
    static constexpr std::chrono::milliseconds kCloseDelayReady{2400};
    static constexpr std::chrono::milliseconds kCloseDelayNotReady{1200};
    // Closing to the fresh sample the ring eases back to.
    static constexpr std::chrono::milliseconds kHoldReady{5000};
    static constexpr std::chrono::milliseconds kHoldNotReady{400};
    static constexpr double kEaseBackReady = 2.8;
    static constexpr double kEaseBackNotReady = 1.4;
    // The fresh sample to the end of the run, where the sentence fades.
    static constexpr std::chrono::milliseconds kLingerReady{2900 + 1500};
    static constexpr std::chrono::milliseconds kLingerNotReady{1500 + 1500};
    static constexpr double kFadeSeconds = 0.6;
    static constexpr std::chrono::seconds kWatchdog{18};
    // Where the drawn ring meets the monitor again when a run ends or is reset.
    static constexpr double kRejoinSeconds = 0.6;

    // The drain of the ring at the start of a run.
    static design::Animation drainCurve() {
        return design::Animation::timingCurve(0.55, 0.055, 0.675, 0.19, 1.85);
    }

    struct Dependencies {
        runtime::Scheduler& scheduler;
        runtime::NotificationCenter& notifications;
        PopoverState& state;
        PopoverMonitor& monitor;
        helperclient::HelperManager& helper;
        shell::PolishRoutine& routine;
        core::AppSettings& settings;
        core::ClearState& clearState;
        platform::Haptics& haptics;
        CelebrationPlayer& celebration;
        shell::AppQuitter& quitter;
        platform::MemorySource& memory;
    };

    explicit PolishAction(Dependencies deps);
    ~PolishAction();
    PolishAction(const PolishAction&) = delete;
    PolishAction& operator=(const PolishAction&) = delete;

    // The ring's tap. Refused while a run goes on (its sound check included) and while the
    // drawn ring is healthy; either way it logs that it was entered.
    void handleTap();

    // A tap was accepted and its sound check is still out.
    bool listening() const;

private:
    struct Run;
    using RunRef = std::shared_ptr<Run>;

    bool begin(const RunRef& run, bool audioActive);
    void celebrate();
    void flushed(const RunRef& run, const protocol::HelperReply& reply);
    void purged(const RunRef& run, const protocol::HelperReply& reply);
    void budgetEnded(const RunRef& run);
    void applyOutcome(const RunRef& run, bool reachable);
    void scaleBack(const RunRef& run);
    void closePopover(const RunRef& run);
    void refreshRing(const RunRef& run);
    void finish(const RunRef& run);
    void watchdogFired(const RunRef& run);
    void end(const RunRef& run);
    void rejoinMonitor();
    bool current(const RunRef& run) const;
    double secondsSinceStart(const Run& run) const;
    // Schedules `step` as the run's next step.
    void after(const RunRef& run, runtime::Duration delay,
               void (PolishAction::*step)(const RunRef&));

    Dependencies deps_;
    monitor::MemorySampler sampler_;
    RunRef run_;
    std::uint64_t generation_ = 0;
    runtime::Lifetime lifetime_;
};

} // namespace velmo::popover
