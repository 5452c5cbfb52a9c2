#pragma once

#include "monitor/SampleTime.h"
#include "platform/CpuSource.h"

namespace velmo::monitor {

// Processor use between 0 and 1 with its capture time.
struct CPUSnapshot {
    double usage = 0;
    runtime::WallTime capturedAt = distantPast;

    static const CPUSnapshot zero;
    bool operator==(const CPUSnapshot&) const = default;
};

// Processor use since the previous sample. Used from one thread.
class CPUStats {
public:
    CPUStats(platform::CpuSource& source, runtime::Scheduler& scheduler)
        : source_(source), sched_(scheduler) {}

    // The busy share of all ticks since the last good sample; 0 for the first. A failed read
    // gives CPUSnapshot::zero and keeps the baseline, so the next good read measures from the
    // last good one. Within shortestCpuInterval of the baseline, the last share again.
    CPUSnapshot sample();

    const platform::CpuTicks& baseline() const { return last_; }
    bool hasBaseline() const { return hasBaseline_; }

private:
    platform::CpuSource& source_;
    runtime::Scheduler& sched_;
    platform::CpuTicks last_;
    runtime::SteadyTime lastAt_{};
    double lastUsage_ = 0;
    bool hasBaseline_ = false;
};

// The busy share between two readings. Each counter's growth saturates at 0: the kernel's iowait
// can go down, and a drop must not turn into a huge share.
double busyShare(const platform::CpuTicks& previous, const platform::CpuTicks& current);

} // namespace velmo::monitor
