/*
 * Forwards each PopoverMonitor call to the wrapped SystemMonitor, returning references to its own
 * published values so subscribers attach to the real monitor directly.
 */
#include "popover/PopoverMonitor.h"

#include "monitor/SystemMonitor.h"

namespace velmo::popover {

void SystemMonitorAdapter::refresh() {
    monitor_.refresh();
}

runtime::Published<double>& SystemMonitorAdapter::ringProgress() {
    return monitor_.ringProgress;
}

runtime::Published<monitor::MemorySnapshot>& SystemMonitorAdapter::memory() {
    return monitor_.memory;
}

runtime::Published<std::vector<monitor::ProcessSnapshot>>& SystemMonitorAdapter::topMemoryHogs() {
    return monitor_.topMemoryHogs;
}

} // namespace velmo::popover
