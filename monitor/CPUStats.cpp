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
    const auto ticks = source_.readTicks();
    if (!ticks) {
        return CPUSnapshot::zero;
    }
    const auto now = sched_.now();
    if (hasBaseline_ && now - lastAt_ < shortestCpuInterval) {
        return CPUSnapshot{lastUsage_, sched_.wallNow()};
    }
    const double usage = hasBaseline_ ? busyShare(last_, *ticks) : 0.0;
    last_ = *ticks;
    lastAt_ = now;
    lastUsage_ = usage;
    hasBaseline_ = true;
    return CPUSnapshot{usage, sched_.wallNow()};
}

} // namespace velmo::monitor
