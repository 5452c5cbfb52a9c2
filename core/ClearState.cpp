/*
 * Drives calmIntensity through a ceremony. startCeremony replaces the ceremony cancel source and
 * starts runCeremony with that token and the lifetime token. runCeremony awaits a rise phase to 1,
 * then a fall phase to 0. Each phase sets calmIntensity once per step on an eased curve from
 * wherever it started, and sleeps kStep on the scheduler between sets.
 */
#include "core/ClearState.h"

#include <cmath>

namespace velmo::core {

ClearState::ClearState(runtime::Scheduler& scheduler)
    : calmIntensity(scheduler, 0.0), sched_(&scheduler) {}

long ClearState::stepCount(double seconds) {
    // The divisor is a sixtieth of a second: 0.5 s gives 30 steps, and 0.01 s truncates to 0.
    const double steps = std::trunc(seconds / 0.016666666666666666);
    // NaN and absurd durations must not reach the integer conversion.
    if (!(steps >= 1)) {
        return 1;
    }
    return steps > 1e9 ? 1'000'000'000L : static_cast<long>(steps);
}

double ClearState::ease(double t) {
    // Quadratic on each half, meeting at 0.5: t = 0.25 gives 0.125, and t = 0.75 gives u = 0.5, so
    // 0.875.
    if (t < 0.5) {
        return 2 * t * t;
    }
    const double u = 2 - 2 * t;
    return 1 - u * u / 2;
}

void ClearState::startCeremony(double riseSeconds, double fallSeconds) {
    ceremony_.emplace();
    runCeremony(this, lifetime_.token(), ceremony_->token(), riseSeconds, fallSeconds);
}

runtime::Task<> ClearState::runCeremony(ClearState* self, runtime::CancelToken alive,
                                        runtime::CancelToken ceremony, double rise, double fall) {
    const bool rose = co_await runPhase(self, alive, ceremony, 1.0, rise);
    // A rise cut short never falls; the value stays where the rise stopped.
    if (!rose || alive.cancelled() || ceremony.cancelled()) {
        co_return;
    }
    co_await runPhase(self, alive, ceremony, 0.0, fall);
}

runtime::Task<bool> ClearState::runPhase(ClearState* self, runtime::CancelToken alive,
                                         runtime::CancelToken ceremony, double target,
                                         double seconds) {
    if (alive.cancelled() || ceremony.cancelled()) {
        co_return false;
    }
    // Starting from the current value lets a replacement ceremony carry on from mid-curve without
    // a jump.
    const double start = self->calmIntensity.get();
    const long n = stepCount(seconds);
    // n + 1 sets: i = 0 sets the start exactly (ease(0) is 0), and i = n lands exactly on the
    // target.
    for (long i = 0; i <= n; ++i) {
        if (i > 0 && (alive.cancelled() || ceremony.cancelled())) {
            co_return false;
        }
        const double t = static_cast<double>(i) / static_cast<double>(n);
        self->calmIntensity.set(start + ease(t) * (target - start));
        if (i < n) {
            // Ends early when the ceremony is replaced; the check above then stops the phase.
            co_await self->sched_->sleep(kStep, ceremony);
            // Only the lifetime is checked here; a replaced ceremony is caught at the top of the
            // next iteration.
            if (alive.cancelled()) {
                co_return false;
            }
        }
    }
    co_return true;
}

} // namespace velmo::core
