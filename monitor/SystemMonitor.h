#pragma once

#include "monitor/CPUStats.h"
#include "monitor/IdleAppTracker.h"
#include "monitor/LeakyAppDetector.h"
#include "monitor/MemorySnapshot.h"
#include "monitor/MonitorCadence.h"
#include "monitor/OrphanHelperDetector.h"
#include "monitor/ProcessEnumerator.h"
#include "monitor/RingState.h"
#include "monitor/ThermalSnapshot.h"
#include "platform/CpuSource.h"
#include "platform/InstalledApps.h"
#include "platform/MemorySource.h"
#include "platform/ProcessSource.h"
#include "platform/RunningAppRegistry.h"
#include "platform/ThermalSource.h"
#include "runtime/Published.h"
#include "runtime/Scheduler.h"

#include <optional>
#include <string>
#include <vector>

namespace velmo::monitor {

// What the monitor samples.
struct MonitorSources {
    platform::MemorySource& memory;
    platform::CpuSource& cpu;
    platform::ThermalSource& thermal;
    platform::ProcessSource& processes;
    platform::RunningAppRegistry& apps;
    platform::InstalledApps& installed;
};

// The one sampler behind everything the user sees about the machine's state. Each pass samples
// memory, processor and thermal state, lists the processes, refreshes the idle, orphan-helper and
// leaky lists, and eases the ring progress towards the worst signal. Main thread only.
class SystemMonitor {
public:
    static constexpr std::size_t topCount = 5;

    // `home` is the user's home folder (for applications installed below it).
    SystemMonitor(runtime::Scheduler& scheduler, MonitorSources sources,
                  IdleAppTracker& idleTracker,
                  const runtime::Published<std::int64_t>& idleThresholdMinutes, std::string home);
    SystemMonitor(const SystemMonitor&) = delete;
    SystemMonitor& operator=(const SystemMonitor&) = delete;

    // One full pass. Assigns the values below in their order, ringProgress last: an observer
    // that reads ringProgress at the moment memory is assigned sees the previous pass's value.
    void refresh();
    // The ring's instantaneous target for the published samples.
    double ringTarget();

    // (Re)starts the repeating pass for the current cadence.
    void startTimer();
    void stopTimer();
    bool timerRunning() const { return timer_.pending(); }

    // A new cadence takes effect at the next startTimer().
    MonitorCadence cadence() const { return cadence_; }
    void setCadence(MonitorCadence cadence) { cadence_ = cadence; }

    bool hasSampledOnce() const { return hasSampledOnce_; }
    // Every process of the last pass, in the kernel's order; empty before the first. Kept for
    // readers that need each process's processor share, not published.
    const std::vector<ProcessSnapshot>& lastProcesses() const { return lastProcesses_; }
    const std::optional<MemorySnapshot>& previousMemorySnapshot() const {
        return previousMemorySnapshot_;
    }

private:
    void fire();

    runtime::Scheduler& sched_;
    MonitorSources sources_;

public:
    runtime::Published<MemorySnapshot> memory;
    runtime::Published<CPUSnapshot> cpu;
    runtime::Published<ThermalSnapshot> thermal;
    runtime::Published<std::vector<ProcessSnapshot>> topMemoryHogs;
    runtime::Published<std::vector<ProcessSnapshot>> topCPUHogs;
    runtime::Published<std::vector<IdleApp>> idleApps;
    runtime::Published<std::vector<OrphanHelper>> orphanHelpers;
    runtime::Published<std::vector<LeakyApp>> leakyApps;
    runtime::Published<runtime::WallTime> lastUpdate;
    runtime::Published<double> ringProgress;

private:
    bool hasSampledOnce_ = false;
    std::optional<MemorySnapshot> previousMemorySnapshot_;
    std::vector<ProcessSnapshot> lastProcesses_;
    MemorySampler memorySampler_;
    CPUStats cpuStats_;
    ThermalSampler thermalSampler_;
    ProcessEnumerator processEnumerator_;
    IdleAppTracker& idleTracker_;
    OrphanHelperDetector orphanDetector_;
    LeakyAppDetector leakyDetector_;
    const runtime::Published<std::int64_t>& idleThresholdMinutes_;
    MonitorCadence cadence_ = MonitorCadence::idle;
    runtime::Duration timerInterval_{};
    runtime::SteadyTime nextFire_{};
    runtime::Cancellable timer_;
};

} // namespace velmo::monitor
