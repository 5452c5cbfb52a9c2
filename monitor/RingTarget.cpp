#include "monitor/RingTarget.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace velmo::monitor {

double pressureBase(MemoryPressureLevel level) {
    switch (level) {
    case MemoryPressureLevel::warning:
        return 0.55;
    case MemoryPressureLevel::critical:
        return 0.85;
    case MemoryPressureLevel::normal:
        break;
    }
    return 0.05;
}

PagingScores pagingScores(const MemorySnapshot& current,
                          const std::optional<MemorySnapshot>& previous) {
    if (!previous || previous->isEmpty() || current.isEmpty() ||
        previous->counterEpoch != current.counterEpoch) {
        return {};
    }
    const double dt =
        std::chrono::duration<double>(current.capturedSteady - previous->capturedSteady).count();
    if (!(dt > 0)) {
        return {};
    }
    const auto rate = [dt](std::uint64_t before, std::uint64_t after) {
        return static_cast<double>(counterDelta(before, after)) / dt;
    };
    PagingScores s;
    s.decompression = std::min(
        rate(previous->decompressionsCumulative, current.decompressionsCumulative) / 10'000.0, 1.0);
    s.swapIn = std::min(rate(previous->swapinsCumulative, current.swapinsCumulative) / 500.0, 1.0);
    s.pageOut =
        std::min(rate(previous->pageoutsCumulative, current.pageoutsCumulative) / 2'000.0, 1.0);
    return s;
}

double loadScore(std::optional<double> runQueue, int cores) {
    if (!runQueue || !std::isfinite(*runQueue)) {
        return 0;
    }
    const double c = static_cast<double>(std::max(cores, 1));
    return std::clamp((*runQueue - c) / c, 0.0, 1.0);
}

double processorScore(double u) {
    if (!(u >= 0)) {
        return 0;
    }
    if (u < 0.5) {
        return 0.1 * u;
    }
    if (u < 0.75) {
        return (u - 0.5) + 0.05;
    }
    if (u < 0.9) {
        return (u - 0.75) * 2.5 + 0.3;
    }
    if (u < 1) {
        return (u - 0.9) * 3.25 + 0.675;
    }
    return 1;
}

double thermalScore(ThermalState state) {
    switch (state) {
    case ThermalState::fair:
        return 0.3;
    case ThermalState::serious:
        return 0.7;
    case ThermalState::critical:
        return 1.0;
    case ThermalState::nominal:
        break;
    }
    return 0;
}

double ringTarget(const RingInputs& in) {
    if (in.memory.isEmpty()) {
        return 0;
    }
    const auto paging = pagingScores(in.memory, in.previous);
    const double worst = std::max({pressureBase(in.memory.pressureLevel), paging.decompression,
                                   paging.swapIn, paging.pageOut, loadScore(in.runQueue, in.cores),
                                   processorScore(in.cpuUsage), thermalScore(in.thermal)});
    return std::min(worst, 1.0);
}

double smoothRing(double current, double target) {
    const double next = current < target ? current + (target - current) * 0.55
                                         : current - (current - target) * 0.15;
    // Easing alone only approaches the target: a target on a band's threshold (warning's 0.55 is
    // the warming band's) would never be reached, and the band never shown.
    if (std::abs(target - next) < kRingLandingStep) {
        return target;
    }
    return next;
}

} // namespace velmo::monitor
