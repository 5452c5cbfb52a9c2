#pragma once

#include "monitor/MemorySnapshot.h"
#include "monitor/ThermalSnapshot.h"

#include <optional>

namespace velmo::monitor {

// Everything the ring's target is made of, as one pass sampled it.
struct RingInputs {
    MemorySnapshot memory;
    // The previous pass's valid sample, if any.
    std::optional<MemorySnapshot> previous;
    double cpuUsage = 0;
    // The one-minute average of runnable tasks (CPUSnapshot::runQueue); empty when never read
    // (scores 0).
    std::optional<double> runQueue;
    int cores = 1;
    ThermalState thermal = ThermalState::nominal;
};

struct PagingScores {
    double decompression = 0;
    double swapIn = 0;
    double pageOut = 0;
    bool operator==(const PagingScores&) const = default;
};

// normal 0.05, warning 0.55, critical 0.85.
double pressureBase(MemoryPressureLevel level);
// Rates per second between two samples of one counter epoch, each scaled to 0...1: decompressions
// at 10 000/s, swap-ins at 500/s, page-outs at 2 000/s. No previous sample, another epoch or no
// elapsed time gives zeros.
PagingScores pagingScores(const MemorySnapshot& current,
                          const std::optional<MemorySnapshot>& previous);
// Scores only a run queue longer than the cores: 0 up to the core count, 1 at twice it.
double loadScore(std::optional<double> runQueue, int cores);
// Low until the processor is busy: 0.05 at half use, 0.3 at 0.75, 0.675 at 0.9, 1 at full use.
double processorScore(double usage);
// fair 0.3, serious 0.7, critical 1, nominal 0.
double thermalScore(ThermalState state);

// The worst of the signals, capped at 1; 0 without a valid memory sample. Nothing is weighted or
// summed: the ring follows whichever signal is worst.
double ringTarget(const RingInputs& inputs);

// Closer than this to its target, the ring lands on it (half of one percent, less than the
// ring shows).
inline constexpr double kRingLandingStep = 0.005;

// One pass of easing towards the target: rises close 55 % of the gap, falls 15 %; a step that
// ends within kRingLandingStep of the target ends on it. An equal target leaves the value
// exactly as it was.
double smoothRing(double current, double target);

} // namespace velmo::monitor
