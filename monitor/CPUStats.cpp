#include "monitor/CPUStats.h"

#include "monitor/MemorySnapshot.h"

#include <algorithm>

namespace velmo::monitor {

const CPUSnapshot CPUSnapshot::zero{};

double busyShare(const platform::CpuTicks& previous, const platform::CpuTicks& current) {
    const auto busy = counterDelta(previous.user, current.user) +
                      counterDelta(previous.system, current.system) +
                      counterDelta(previous.nice, current.nice);
    const auto total = busy + counterDelta(previous.idle, current.idle);
    if (total == 0) {
        return 0;
    }
    return std::min(1.0, static_cast<double>(busy) / static_cast<double>(total));
}

CPUSnapshot CPUStats::sample() {
    const auto reading = source_.read();
    const auto now = sched_.now();
    if (reading.runningTasks) {
        runQueue_.add(runnableBesidesReader(*reading.runningTasks), now);
    }
    if (!reading.ticks) {
        CPUSnapshot failed = CPUSnapshot::zero;
        failed.runQueue = runQueue_.value();
        return failed;
    }
    return CPUSnapshot{shareSince(*reading.ticks, now), sched_.wallNow(), runQueue_.value()};
}

double CPUStats::shareSince(const platform::CpuTicks& ticks, runtime::SteadyTime now) {
    if (hasBaseline_ && now - lastAt_ < shortestCpuInterval) {
        return lastUsage_;
    }
    const double usage = hasBaseline_ ? busyShare(last_, ticks) : 0.0;
    last_ = ticks;
    lastAt_ = now;
    lastUsage_ = usage;
    hasBaseline_ = true;
    return usage;
}

} // namespace velmo::monitor
