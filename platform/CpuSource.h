#pragma once

#include <cstdint>
#include <optional>

namespace velmo::platform {

// Cumulative processor ticks of all processors, grouped the way the samplers count them:
// system includes interrupts and stolen time, idle includes time waiting for I/O.
struct CpuTicks {
    std::uint64_t user = 0;
    std::uint64_t nice = 0;
    std::uint64_t system = 0;
    std::uint64_t idle = 0;

    bool operator==(const CpuTicks&) const = default;
};

// One reading of the kernel's processor statistics; each part is empty when it cannot be read.
struct CpuReading {
    std::optional<CpuTicks> ticks;
    // Tasks running or ready to run at the moment of reading (procs_running). The task that reads
    // is running, so it is always among them.
    std::optional<std::uint32_t> runningTasks;

    bool operator==(const CpuReading&) const = default;
};

class CpuSource {
public:
    virtual ~CpuSource() = default;
    virtual CpuReading read() = 0;
    // Processors configured (online or not), at least 1.
    virtual int processorCount() = 0;
    // Processors online now (some may be switched off), at least 1.
    virtual int onlineProcessorCount() = 0;
};

} // namespace velmo::platform
