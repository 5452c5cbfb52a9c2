#pragma once

#include "popover/PopoverMonitor.h"
#include "runtime/Scheduler.h"

#include <functional>
#include <vector>

namespace velmo::test {

// The monitor as the popover sees it: values a test sets, and the times of every refresh. A
// refresh runs `onRefresh` (to publish new values, or to hold the loop up).
class FakePopoverMonitor final : public popover::PopoverMonitor {
public:
    explicit FakePopoverMonitor(runtime::Scheduler& s)
        : sched_(s), ring_(s, 0), memory_(s, monitor::MemorySnapshot{}), hogs_(s, {}) {}

    void refresh() override {
        refreshes.push_back(sched_.now());
        if (onRefresh) {
            onRefresh();
        }
    }
    runtime::Published<double>& ringProgress() override { return ring_; }
    runtime::Published<monitor::MemorySnapshot>& memory() override { return memory_; }
    runtime::Published<std::vector<monitor::ProcessSnapshot>>& topMemoryHogs() override {
        return hogs_;
    }

    std::function<void()> onRefresh;
    std::vector<runtime::SteadyTime> refreshes;

private:
    runtime::Scheduler& sched_;
    runtime::Published<double> ring_;
    runtime::Published<monitor::MemorySnapshot> memory_;
    runtime::Published<std::vector<monitor::ProcessSnapshot>> hogs_;
};

} // namespace velmo::test
