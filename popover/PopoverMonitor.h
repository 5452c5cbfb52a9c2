#pragma once

#include "monitor/MemorySnapshot.h"
#include "monitor/ProcessSnapshot.h"
#include "runtime/Published.h"

#include <vector>

namespace velmo::monitor {
class SystemMonitor;
}

namespace velmo::popover {

// What the popover reads of the system monitor, so a fake can stand in for it.
class PopoverMonitor {
public:
    virtual ~PopoverMonitor() = default;

    // One full sampling pass; it publishes ringProgress last.
    virtual void refresh() = 0;
    // The smoothed ring value, 0...1.
    virtual runtime::Published<double>& ringProgress() = 0;
    // The latest memory sample.
    virtual runtime::Published<monitor::MemorySnapshot>& memory() = 0;
    // At most five processes, largest resident memory first.
    virtual runtime::Published<std::vector<monitor::ProcessSnapshot>>& topMemoryHogs() = 0;
};

// The real monitor behind that interface.
class SystemMonitorAdapter final : public PopoverMonitor {
public:
    explicit SystemMonitorAdapter(monitor::SystemMonitor& monitor) : monitor_(monitor) {}

    void refresh() override;
    runtime::Published<double>& ringProgress() override;
    runtime::Published<monitor::MemorySnapshot>& memory() override;
    runtime::Published<std::vector<monitor::ProcessSnapshot>>& topMemoryHogs() override;

private:
    monitor::SystemMonitor& monitor_;
};

} // namespace velmo::popover
