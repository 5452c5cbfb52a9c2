#pragma once

#include "monitor/ProcessSnapshot.h"
#include "platform/ProcessSource.h"
#include "platform/RunningAppRegistry.h"
#include "runtime/Scheduler.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace velmo::monitor {

// Lists every user process with its names, application, memory and processor use. Keeps each
// process's processor time between listings, keyed by pid and start time, so a reused pid starts
// afresh. Main thread only.
class ProcessEnumerator {
public:
    ProcessEnumerator(platform::ProcessSource& source, platform::RunningAppRegistry& registry,
                      runtime::Scheduler& scheduler, int processorCount);

    // In the order the kernel lists the pids; kernel threads and unreadable processes left out.
    std::vector<ProcessSnapshot> snapshot();
    // How many pids the last listing read, kernel threads included.
    std::size_t examinedLastPass() const { return pids_.size(); }

    // The name shown for a process: the kernel's name, except that a name cut at the kernel's
    // 15 bytes is replaced by the executable's file name it starts.
    static std::string fullName(std::string_view kernelName,
                                const std::optional<std::string>& executablePath);

private:
    struct Entry {
        std::uint64_t startTicks = 0;
        std::uint64_t cpuTicks = 0; // at baselineAt
        runtime::SteadyTime baselineAt{};
        double cpuFraction = 0; // the last share measured
        std::string kernelName; // as last read, to notice an exec
        std::string name;       // the kernel name made whole, or empty when undecodable
        std::optional<std::string> executablePath;
        std::uint64_t pass = 0;
    };

    void refreshIdentity(Entry& entry, const platform::ProcStat& stat);
    std::optional<runtime::WallTime> startDate(std::uint64_t startTicks) const;

    platform::ProcessSource& source_;
    platform::RunningAppRegistry& registry_;
    runtime::Scheduler& sched_;
    int processors_;
    std::unordered_map<int, Entry> entries_;
    std::uint64_t pass_ = 0;
    // Reused between passes.
    std::vector<int> pids_;
    std::vector<int> alive_;
    platform::ProcStat stat_;
};

} // namespace velmo::monitor
