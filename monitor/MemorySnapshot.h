#pragma once

#include "monitor/SampleTime.h"
#include "platform/MemorySource.h"

#include <cstdint>
#include <optional>

namespace velmo::monitor {

enum class MemoryPressureLevel { normal = 1, warning = 2, critical = 4 };

// Exactly 1, 2 and 4 make a level.
std::optional<MemoryPressureLevel> memoryPressureLevelFromRaw(int raw);

// One memory sample. The cumulative counters are event counts since boot, compared only between
// snapshots of the same counterEpoch.
struct MemorySnapshot {
    std::uint64_t totalBytes = 0;
    std::uint64_t freeBytes = 0;
    std::uint64_t activeBytes = 0;
    std::uint64_t inactiveBytes = 0;
    std::uint64_t wiredBytes = 0;
    std::uint64_t compressedBytes = 0;
    std::uint64_t speculativeBytes = 0;
    std::uint64_t purgeableBytes = 0;
    MemoryPressureLevel pressureLevel = MemoryPressureLevel::normal;
    std::uint64_t swapUsedBytes = 0;
    std::uint64_t swapTotalBytes = 0;
    runtime::WallTime capturedAt = distantPast;
    std::uint64_t pageinsCumulative = 0;
    std::uint64_t pageoutsCumulative = 0;
    std::uint64_t swapinsCumulative = 0;
    std::uint64_t swapoutsCumulative = 0;
    std::uint64_t decompressionsCumulative = 0;
    std::uint64_t compressionsCumulative = 0;
    // Changes whenever the meaning of the counters changes (swap devices, zram-only swap, zswap
    // counters appearing); no rate is computed across two epochs.
    std::uint64_t counterEpoch = 0;
    // Steady time of the sample, for rates.
    runtime::SteadyTime capturedSteady{};

    // The value of a failed sample: all zero, level normal, captured in the distant past.
    static const MemorySnapshot empty;
    bool isEmpty() const { return totalBytes == 0; }

    bool operator==(const MemorySnapshot&) const = default;
};

// The growth of a cumulative counter between two samples of one epoch: never negative, so a
// counter that went down reads as no activity rather than a huge number.
inline std::uint64_t counterDelta(std::uint64_t previous, std::uint64_t current) {
    return current > previous ? current - previous : 0;
}

// The pressure level: from stall information when the kernel gives it (a calm reading with less
// than 5 % of memory available is lifted to warning), else from the share of available memory,
// else normal.
MemoryPressureLevel pressureLevelOf(const platform::MemoryReading& reading);

// Maps one reading to a snapshot; an unreadable memory table gives MemorySnapshot::empty.
MemorySnapshot makeMemorySnapshot(const platform::MemoryReading& reading,
                                  runtime::WallTime capturedAt, runtime::SteadyTime steady);

// Takes memory samples. Keeps no state; never throws.
class MemorySampler {
public:
    MemorySampler(platform::MemorySource& source, runtime::Scheduler& scheduler)
        : source_(source), sched_(scheduler) {}

    MemorySnapshot capture();

private:
    platform::MemorySource& source_;
    runtime::Scheduler& sched_;
};

} // namespace velmo::monitor
