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

class CpuSource {
public:
    virtual ~CpuSource() = default;
    // Empty when the counters cannot be read.
    virtual std::optional<CpuTicks> readTicks() = 0;
    // The one-minute load average, empty when unknown.
    virtual std::optional<double> loadAverage() = 0;
    // Processors configured (online or not), at least 1.
    virtual int processorCount() = 0;
    // Processors online now (some may be switched off), at least 1.
    virtual int onlineProcessorCount() = 0;
};

} // namespace velmo::platform
