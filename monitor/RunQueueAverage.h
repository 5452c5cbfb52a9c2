#pragma once

#include "runtime/Scheduler.h"

#include <chrono>
#include <cstdint>
#include <optional>

namespace velmo::monitor {

// The time constant of the kernel's one-minute load average.
inline constexpr std::chrono::seconds runQueueWindow{60};

// Tasks running or ready to run besides the one that read /proc/stat: the sampling thread is
// running while it reads, so the kernel's count always includes it. Never below 0.
double runnableBesidesReader(std::uint32_t runningTasks);

// The average moved towards `reading` the way the kernel decays its load average, over the time
// that really passed: the old average keeps the weight e^(-elapsed/60 s). No elapsed time leaves
// it as it was.
double decayedAverage(double average, double reading, runtime::Duration elapsed);

// Velmo's own one-minute average of runnable tasks. Not the kernel's load average: Linux counts
// tasks in uninterruptible sleep there, so a stalled mount would read as a full processor.
class RunQueueAverage {
public:
    // The first reading is the average itself; each later one decays it over the steady time
    // since the previous reading, however irregular the passes.
    void add(double runnable, runtime::SteadyTime at);
    // Empty until the first reading.
    std::optional<double> value() const { return average_; }

private:
    std::optional<double> average_;
    runtime::SteadyTime lastAt_{};
};

} // namespace velmo::monitor
