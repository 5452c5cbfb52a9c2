#include "monitor/RunQueueAverage.h"

#include <algorithm>
#include <cmath>

namespace velmo::monitor {

double runnableBesidesReader(std::uint32_t runningTasks) {
    return runningTasks > 0 ? static_cast<double>(runningTasks - 1) : 0.0;
}

double decayedAverage(double average, double reading, runtime::Duration elapsed) {
    const double seconds = std::max(0.0, std::chrono::duration<double>(elapsed).count());
    const double window = std::chrono::duration<double>(runQueueWindow).count();
    const double keep = std::exp(-seconds / window);
    return average * keep + reading * (1.0 - keep);
}

void RunQueueAverage::add(double runnable, runtime::SteadyTime at) {
    average_ = average_ ? decayedAverage(*average_, runnable, at - lastAt_) : runnable;
    lastAt_ = at;
}

} // namespace velmo::monitor
