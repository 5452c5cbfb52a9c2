#pragma once

#include "monitor/RunQueueAverage.h"
#include "monitor/SampleTime.h"
#include "platform/CpuSource.h"

#include <optional>

namespace velmo::monitor {

// Processor use between 0 and 1 with its capture time, and the run queue's one-minute average.
struct CPUSnapshot {
    double usage = 0;
    runtime::WallTime capturedAt = distantPast;
    // Runnable tasks besides Velmo's own reader, averaged over a minute (RunQueueAverage); empty
    // until the kernel reported them once.
    std::optional<double> runQueue;

    static const CPUSnapshot zero;
    bool operator==(const CPUSnapshot&) const = default;
};

// Processor use since the previous sample and the run queue's average. Used from one thread.
class CPUStats {
public:
    CPUStats(platform::CpuSource& source, runtime::Scheduler& scheduler)
        : source_(source), sched_(scheduler) {}

    // The busy share of all ticks since the last good sample; 0 for the first. A failed read gives
    // CPUSnapshot::zero but for the run queue's average, which keeps its last value, and keeps the
    // baseline, so the next good read measures from the last good one. Within
    // shortestCpuInterval of the baseline, the last share again. Every reading of the running
    // tasks moves the average, however soon.
    CPUSnapshot sample();

    const platform::CpuTicks& baseline() const { return last_; }
    bool hasBaseline() const { return hasBaseline_; }

private:
    double shareSince(const platform::CpuTicks& ticks, runtime::SteadyTime now);

    platform::CpuSource& source_;
    runtime::Scheduler& sched_;
    platform::CpuTicks last_;
    runtime::SteadyTime lastAt_{};
    double lastUsage_ = 0;
    bool hasBaseline_ = false;
    RunQueueAverage runQueue_;
};

// The busy share between two readings. Each counter's growth saturates at 0: the kernel's iowait
// can go down, and a drop must not turn into a huge share.
double busyShare(const platform::CpuTicks& previous, const platform::CpuTicks& current);

} // namespace velmo::monitor
