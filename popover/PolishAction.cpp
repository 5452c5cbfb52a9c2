/*
 * Drives one Polish from a tap until the ring rejoins the monitor. `handleTap` gives the shell
 * routine an observer whose `beforeCalls` enters `begin`, which starts the release, celebration,
 * drain, watchdog and display budget; its return value, `helperReady`, is what the routine
 * receives. `flushed` and `purged` record the helper's replies. When the budget ends,
 * `budgetEnded` picks the outcome, and a chain of timed steps follows through `after`: scaleBack,
 * closePopover, refreshRing and finish. The live run sits in `run_`. Callbacks check the lifetime
 * token and hold the run weakly, so steps act only while their run is current, and `end` cancels
 * the run's timers.
 */
#include "popover/PolishAction.h"

#include "core/AppSettings.h"
#include "core/ClearState.h"
#include "core/NotificationNames.h"
#include "design/values/VelmoTheme.h"
#include "helperclient/HelperManager.h"
#include "platform/Haptics.h"
#include "popover/CelebrationPlayer.h"
#include "popover/PolishOutcome.h"
#include "popover/PopoverMonitor.h"
#include "popover/PopoverState.h"
#include "protocol/HelperReply.h"
#include "runtime/Log.h"
#include "runtime/NotificationCenter.h"
#include "shell/AppQuitter.h"
#include "shell/PolishRoutine.h"

#include <fmt/format.h>

namespace velmo::popover {

using monitor::RingState;
using protocol::HelperReply;
using runtime::Log;
using runtime::logcat::popover;

namespace {

// Used only for log text; the final return covers a value outside the listed enumerators.
const char* nameOf(RingState s) {
    switch (s) {
    case RingState::healthy:
        return "healthy";
    case RingState::warming:
        return "warming";
    case RingState::critical:
        return "critical";
    }
    return "healthy";
}

double seconds(runtime::Duration d) {
    return std::chrono::duration<double>(d).count();
}

} // namespace

// One run, from an accepted tap to its end. The routine keeps it while the helper's answers may
// still come, so a late answer can still be logged; its steps hold it only weakly.
struct PolishAction::Run {
    // listening: the sound check is out; racing: the helper works within the display budget;
    // showing: the outcome shows; over: faded out, or reset by the watchdog.
    enum class Stage { listening, racing, showing, over };

    // Stays listening until the routine calls beforeCalls; while it is listening, handleTap
    // refuses further taps.
    Stage stage = Stage::listening;
    // Read once at the tap; it picks the budget, delays and outcome for the whole run.
    bool helperReady = false;
    bool audioActive = false;
    runtime::SteadyTime startedAt{};
    // Memory sampled in begin; it is compared with a later capture for the freed percentage and
    // with the monitor in refreshRing.
    std::optional<monitor::MemorySnapshot> before;
    // The helper client's count of closed connections when the purge went out.
    std::uint64_t dropsAtSend = 0;
    // Stored without being shown; purged only logs its exit code, or "pending".
    std::optional<HelperReply> dns;
    std::optional<HelperReply> purge;
    runtime::Cancellable budget;
    // Holds only the latest timed step, because each call to after replaces it.
    runtime::Cancellable step;
    runtime::Cancellable watchdog;
};

PolishAction::PolishAction(Dependencies deps)
    : deps_(deps), sampler_(deps.memory, deps.scheduler) {}

PolishAction::~PolishAction() {
    // Cancelling the token first makes any callback still queued return at once; ending the live
    // run then cancels its timers.
    lifetime_.cancel();
    if (run_) {
        end(run_);
    }
}

bool PolishAction::listening() const {
    return run_ && run_->stage == Run::Stage::listening;
}

bool PolishAction::current(const RunRef& run) const {
    // A run that was replaced or ended fails this check, so its late steps and answers do nothing.
    return run == run_ && run->stage != Run::Stage::over;
}

double PolishAction::secondsSinceStart(const Run& run) const {
    return seconds(deps_.scheduler.now() - run.startedAt);
}

void PolishAction::after(const RunRef& run, runtime::Duration delay,
                         void (PolishAction::*step)(const RunRef&)) {
    // The weak pointer keeps the scheduler from holding the run alive; the step runs only if this
    // object is still alive and the run is still current.
    run->step = deps_.scheduler.after(
        delay, [this, alive = lifetime_.token(), weak = std::weak_ptr(run), step] {
            if (alive.cancelled()) {
                return;
            }
            if (auto r = weak.lock(); r && current(r)) {
                (this->*step)(r);
            }
        });
}

void PolishAction::handleTap() {
    auto& state = deps_.state;
    Log::info(popover, fmt::format("handleTap entered (isReleasing={} state={} progress={:.2f} "
                                   "helperStatus={})",
                                   state.isReleasing(), nameOf(state.animatedState()),
                                   state.animatedProgress().target(),
                                   deps_.helper.status.get().description()));
    // The sound check takes a moment; a second tap meanwhile would start a second run.
    if (state.isReleasing() || listening() || state.animatedState() == RingState::healthy) {
        return;
    }
    auto run = std::make_shared<Run>();
    run->helperReady = deps_.helper.status.get() == helperclient::InstallStatus::enabled();
    run_ = run;

    const auto alive = lifetime_.token();
    shell::PolishRoutine::Observer observer;
    // These callbacks hold the run strongly, which is how the routine keeps it while late answers
    // can still arrive.
    observer.beforeCalls = [this, alive, run](bool audioActive) {
        return !alive.cancelled() && begin(run, audioActive);
    };
    observer.flushed = [this, alive, run](const HelperReply& reply) {
        if (!alive.cancelled()) {
            flushed(run, reply);
        }
    };
    observer.purged = [this, alive, run](const HelperReply& reply) {
        if (!alive.cancelled()) {
            purged(run, reply);
        }
    };
    deps_.routine.run(shell::PolishRoutine::kPopover, std::move(observer));
}

bool PolishAction::begin(const RunRef& run, bool audioActive) {
    // A stale run tells the routine no, so it makes no calls for it.
    if (!current(run)) {
        return false;
    }
    auto& state = deps_.state;
    run->stage = Run::Stage::racing;
    run->audioActive = audioActive;
    // From here until finish or the watchdog, handleTap refuses every tap.
    state.setReleasing(true);
    Log::info(popover,
              fmt::format("handleTap: setting isReleasing=true. helperReady={} audioActive={}",
                          run->helperReady, audioActive));
    // Read during the whole celebration: no call goes to a helper that is not enabled.
    if (!run->helperReady) {
        state.setOutcome(PolishOutcome::needsApproval(), std::nullopt);
    }
    if (audioActive) {
        Log::info(popover, "handleTap: audio active — purge will be skipped");
    }
    // Resets a run still current after kWatchdog, so a hung chain cannot leave the release flag
    // set.
    run->watchdog = deps_.scheduler.after(
        kWatchdog, [this, alive = lifetime_.token(), weak = std::weak_ptr(run)] {
            if (auto r = weak.lock(); r && !alive.cancelled() && current(r)) {
                watchdogFired(r);
            }
        });
    // celebrate runs before the drain starts, so it reads the progress while it still shows the
    // old pressure.
    celebrate();
    state.animatedProgress().animate(0, drainCurve());
    state.setAnimatedState(RingState::healthy, drainCurve());
    run->startedAt = deps_.scheduler.now();
    run->before = sampler_.capture();
    // Armed before anything is sent: an answer that comes exactly at the end is late.
    run->budget =
        deps_.scheduler.after(run->helperReady ? kBudgetReady : kBudgetNotReady,
                              [this, alive = lifetime_.token(), weak = std::weak_ptr(run)] {
                                  if (auto r = weak.lock(); r && !alive.cancelled() && current(r)) {
                                      budgetEnded(r);
                                  }
                              });
    // The baseline that budgetEnded compares with to see whether a connection closed while the
    // purge was out.
    run->dropsAtSend = deps_.helper.droppedConnectionCount();
    return run->helperReady;
}

void PolishAction::celebrate() {
    auto& state = deps_.state;
    // The haptic tap is given only when the setting is on.
    if (deps_.settings.hapticFeedback.get()) {
        deps_.haptics.tap();
    }
    // Before the drain: the colour of the pressure being polished away.
    deps_.celebration.celebrate(
        design::VelmoTheme::pressureColor(state.animatedProgress().value()));
    state.raiseAuroraClearTrigger();
    if (deps_.settings.quitHiddenAppsOnClear.get()) {
        deps_.quitter.quitHiddenApps();
    }
}

void PolishAction::flushed(const RunRef& run, const HelperReply& reply) {
    run->dns = reply;
}

void PolishAction::purged(const RunRef& run, const HelperReply& reply) {
    const double elapsed = secondsSinceStart(*run);
    const bool success = reply.exitCode == 0;
    // The stage decides what a purge answer may still change.
    switch (run->stage) {
    case Run::Stage::racing:
        // While racing, the reply is only stored; budgetEnded reads its exit code when the budget
        // ends.
        run->purge = reply;
        Log::info(popover,
                  fmt::format("handleTap: helper calls done in budget. dns exit={} purge exit={} "
                              "reachable={}. Elapsed {:.2f}s",
                              run->dns ? std::to_string(run->dns->exitCode) : "pending",
                              reply.exitCode, success, elapsed));
        return;
    case Run::Stage::showing:
        // A success after the outcome already shows leaves the optimistic or measured outcome as
        // it stands.
        if (success) {
            Log::info(popover, fmt::format("handleTap: purge answered after the display budget "
                                           "(exit=0, {:.2f}s); the outcome stands",
                                           elapsed));
            return;
        }
        // An optimistic success shown for a purge that then failed would be a failure
        // reported as success: take it back while it is still on screen.
        Log::info(popover, fmt::format("handleTap: purge failed after the display budget "
                                       "(exit={}, {:.2f}s); the helper could not polish",
                                       reply.exitCode, elapsed));
        deps_.state.setOutcome(PolishOutcome::unreachable(), std::nullopt);
        return;
    case Run::Stage::listening:
    case Run::Stage::over:
        Log::info(popover, fmt::format("handleTap: purge answered after its run ended "
                                       "(exit={}, {:.2f}s); nothing left to show",
                                       reply.exitCode, elapsed));
        return;
    }
}

void PolishAction::budgetEnded(const RunRef& run) {
    // Four cases: helper not ready (applyOutcome ignores the flag), purge answered (exit 0 means
    // reachable), connection dropped (unreachable), and no answer yet (optimistic success).
    bool reachable = false;
    if (run->helperReady) {
        if (run->purge) {
            reachable = run->purge->exitCode == 0;
        } else if (deps_.helper.droppedConnectionCount() != run->dropsAtSend) {
            // The daemon refused the caller or went away: no answer can come, and the purge's
            // end as not answered is still on its way.
            Log::info(popover, "handleTap: helper connection closed before the purge answered; "
                               "treating the helper as unreachable");
        } else {
            reachable = true;
            Log::info(popover,
                      fmt::format("handleTap: helper exceeded {:f}s display budget; treating as "
                                  "optimistic success and letting actual reclaim land in "
                                  "background",
                                  seconds(kBudgetReady)));
        }
    }
    applyOutcome(run, reachable);
    deps_.state.celebrationScale().animate(kCelebrationScale, design::Animation::spring(0.6, 0.55));
    deps_.clearState.startCeremony(0.9, 300);
    // The scale-up ends after kScaleBackDelay, and each later step schedules the next.
    after(run, kScaleBackDelay, &PolishAction::scaleBack);
}

void PolishAction::applyOutcome(const RunRef& run, bool reachable) {
    // Set to showing before the early return, so a purge that fails later can still replace the
    // outcome.
    run->stage = Run::Stage::showing;
    auto& state = deps_.state;
    if (!run->helperReady) {
        return; // the approval sentence shows since the tap
    }
    if (!reachable) {
        state.setOutcome(PolishOutcome::unreachable(), std::nullopt);
    } else if (run->audioActive) {
        state.setOutcome(PolishOutcome::heldForAudio(), std::nullopt);
    } else {
        // The percentage compares the sample taken in begin with one taken now.
        state.setOutcome(PolishOutcome::roomToBreathe(),
                         PolishOutcome::percentageFreed(run->before, sampler_.capture()));
    }
}

void PolishAction::scaleBack(const RunRef& run) {
    deps_.state.celebrationScale().animate(1, design::Animation::easeInOut(kScaleBackSeconds));
    after(run, run->helperReady ? kCloseDelayReady : kCloseDelayNotReady,
          &PolishAction::closePopover);
}

void PolishAction::closePopover(const RunRef& run) {
    deps_.notifications.post(core::kVelmoClosePopover);
    Log::info(popover, "handleTap: posted auto-close notification");
    after(run, run->helperReady ? kHoldReady : kHoldNotReady, &PolishAction::refreshRing);
}

void PolishAction::refreshRing(const RunRef& run) {
    // The monitor is refreshed so the ring eases back to fresh memory figures and not to values
    // from before the polish.
    deps_.monitor.refresh();
    if (!current(run)) {
        return;
    }
    const double p = deps_.monitor.ringProgress().get();
    const RingState ringState = monitor::ringStateFor(p);
    if (run->before) {
        const auto& now = deps_.monitor.memory().get();
        // The differences are signed so that a loss shows as negative instead of wrapping. If free
        // memory went from 2 GiB to 3 GiB, freedFree is +1 GiB; usedDelta is positive when used
        // memory shrank.
        const auto freedFree = static_cast<std::int64_t>(now.freeBytes) -
                               static_cast<std::int64_t>(run->before->freeBytes);
        const auto usedDelta = static_cast<std::int64_t>(PolishOutcome::usedBytes(*run->before)) -
                               static_cast<std::int64_t>(PolishOutcome::usedBytes(now));
        Log::info(popover, fmt::format("handleTap: after hold+refresh, ringProgress={:.2f} "
                                       "ringState={} freedFreeDelta={} usedDelta={}. Leaving "
                                       "cleared hold.",
                                       p, nameOf(ringState), freedFree, usedDelta));
    } else {
        Log::info(popover, fmt::format("handleTap: after hold+refresh, ringProgress={:.2f} "
                                       "ringState={}. No before-snapshot available. Leaving "
                                       "cleared hold.",
                                       p, nameOf(ringState)));
    }
    const auto ease =
        design::Animation::easeInOut(run->helperReady ? kEaseBackReady : kEaseBackNotReady);
    deps_.state.animatedProgress().animate(p, ease);
    deps_.state.setAnimatedState(ringState, ease);
    // After the linger, finish fades the outcome out and lets taps back in.
    after(run, run->helperReady ? kLingerReady : kLingerNotReady, &PolishAction::finish);
}

void PolishAction::finish(const RunRef& run) {
    auto& state = deps_.state;
    // Clearing the release flag here is what lets handleTap accept the next tap.
    state.setOutcome(std::nullopt, std::nullopt, design::Animation::easeInOut(kFadeSeconds));
    state.setReleasing(false);
    Log::info(popover, fmt::format("handleTap: release flag cleared. animatedProgress={:.2f}",
                                   state.animatedProgress().target()));
    end(run);
    rejoinMonitor();
}

void PolishAction::watchdogFired(const RunRef& run) {
    auto& state = deps_.state;
    // Acts only while the release flag is still set.
    if (!state.isReleasing()) {
        return;
    }
    Log::info(popover, "handleTap watchdog: isReleasing still true after 18s — forcing reset");
    state.setReleasing(false);
    state.setOutcome(std::nullopt, std::nullopt);
    // For good: the hung run's later steps must not clear a new run's flag and sentence.
    end(run);
    rejoinMonitor();
}

void PolishAction::end(const RunRef& run) {
    // Marking the run over makes current() false, so any callback already running or queued for it
    // stops.
    run->stage = Run::Stage::over;
    run->budget.cancel();
    run->step.cancel();
    run->watchdog.cancel();
    // run_ is cleared only while it is still this run, so ending an older run never drops a newer
    // one.
    if (run_ == run) {
        run_.reset();
    }
}

// The followers stood still while the run went on: a state crossed in its last seconds would
// otherwise stay drawn wrong, and a wrongly healthy ring refuses every tap.
void PolishAction::rejoinMonitor() {
    auto& state = deps_.state;
    const double p = deps_.monitor.ringProgress().get();
    const auto ease = design::Animation::easeInOut(kRejoinSeconds);
    // An animation starts only when the target differs, so one already heading to the monitor's
    // value is not restarted; the ring state is always re-set to match p.
    if (state.animatedProgress().target() != p) {
        state.animatedProgress().animate(p, ease);
    }
    state.setAnimatedState(monitor::ringStateFor(p), ease);
    if (state.celebrationScale().target() != 1) {
        state.celebrationScale().animate(1, design::Animation::easeInOut(kScaleBackSeconds));
    }
}

} // namespace velmo::popover
