#include "monitor/SystemMonitor.h"

#include "monitor/RingTarget.h"

#include <algorithm>

namespace velmo::monitor {

SystemMonitor::SystemMonitor(runtime::Scheduler& scheduler, MonitorSources sources,
                             IdleAppTracker& idleTracker,
                             const runtime::Published<std::int64_t>& idleThresholdMinutes,
                             std::string home)
    : sched_(scheduler), sources_(sources), memory(scheduler, MemorySnapshot::empty),
      cpu(scheduler, CPUSnapshot::zero), thermal(scheduler, ThermalSnapshot::initial),
      topMemoryHogs(scheduler, {}), topCPUHogs(scheduler, {}), idleApps(scheduler, {}),
      orphanHelpers(scheduler, {}), leakyApps(scheduler, {}), lastUpdate(scheduler, distantPast),
      ringProgress(scheduler, 0.0), memorySampler_(sources.memory, scheduler),
      cpuStats_(sources.cpu, scheduler), thermalSampler_(sources.thermal, scheduler),
      processEnumerator_(sources.processes, sources.apps, scheduler, sources.cpu.processorCount()),
      idleTracker_(idleTracker),
      orphanDetector_(sources.installed, sources.processes, std::move(home)),
      idleThresholdMinutes_(idleThresholdMinutes) {}

void SystemMonitor::refresh() {
    auto processes = processEnumerator_.snapshot();
    if (!hasSampledOnce_) {
        // Applications become known with the first listing; those running then count as used.
        idleTracker_.seedRunningApps();
    }

    // Stable: equal values keep the kernel's order.
    auto byMemory = processes;
    std::stable_sort(byMemory.begin(), byMemory.end(), [](const auto& a, const auto& b) {
        return a.residentBytes > b.residentBytes;
    });
    auto byCPU = processes;
    std::stable_sort(byCPU.begin(), byCPU.end(),
                     [](const auto& a, const auto& b) { return a.cpuFraction > b.cpuFraction; });
    byMemory.resize(std::min(topCount, byMemory.size()));
    byCPU.resize(std::min(topCount, byCPU.size()));

    const MemorySnapshot old = memory.get();
    memory.set(memorySampler_.capture());
    previousMemorySnapshot_ = old.isEmpty() ? std::nullopt : std::optional<MemorySnapshot>(old);

    cpu.set(cpuStats_.sample());
    thermal.set(thermalSampler_.capture());
    topMemoryHogs.set(std::move(byMemory));
    topCPUHogs.set(std::move(byCPU));
    idleApps.set(idleTracker_.idleApps(idleThresholdMinutes_.get()));
    orphanHelpers.set(orphanDetector_.detect(processes, sources_.apps.runningApplications()));
    leakyApps.set(leakyDetector_.detect(processes, sources_.apps));
    lastUpdate.set(sched_.wallNow());
    lastProcesses_ = std::move(processes);

    const double target = ringTarget();
    if (!hasSampledOnce_) {
        hasSampledOnce_ = true;
        ringProgress.set(target);
    } else {
        ringProgress.set(smoothRing(ringProgress.get(), target));
    }
}

double SystemMonitor::ringTarget() {
    RingInputs in;
    in.memory = memory.get();
    in.previous = previousMemorySnapshot_;
    in.cpuUsage = cpu.get().usage;
    in.runQueue = cpu.get().runQueue;
    // Only online processors take runnable work: the run queue is measured against them.
    in.cores = sources_.cpu.onlineProcessorCount();
    in.thermal = thermal.get().thermalState;
    return monitor::ringTarget(in);
}

void SystemMonitor::startTimer() {
    timer_.cancel();
    timerInterval_ = cadenceInterval(cadence_);
    nextFire_ = sched_.now() + timerInterval_;
    timer_ = sched_.after(timerInterval_, [this] { fire(); });
}

void SystemMonitor::stopTimer() {
    timer_.cancel();
}

void SystemMonitor::fire() {
    // Firings keep to the grid the timer was started on; missed ones are skipped, not run late
    // in a burst.
    const auto now = sched_.now();
    nextFire_ += timerInterval_;
    if (nextFire_ <= now) {
        nextFire_ = now + timerInterval_;
    }
    timer_ = sched_.after(nextFire_ - now, [this] { fire(); });
    refresh();
}

} // namespace velmo::monitor
