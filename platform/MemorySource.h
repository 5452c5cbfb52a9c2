#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmo::platform {

// The fields of the kernel's memory table that the samplers use, in bytes. A field the kernel
// does not report stays empty.
struct MemInfo {
    std::optional<std::uint64_t> total;
    std::optional<std::uint64_t> free;
    std::optional<std::uint64_t> available;
    std::optional<std::uint64_t> active;
    std::optional<std::uint64_t> inactive;
    std::optional<std::uint64_t> unevictable;
    std::optional<std::uint64_t> kernelStack;
    std::optional<std::uint64_t> pageTables;
    std::optional<std::uint64_t> slabUnreclaimable;
    std::optional<std::uint64_t> zswap;
    std::optional<std::uint64_t> swapTotal;
    std::optional<std::uint64_t> swapFree;

    bool operator==(const MemInfo&) const = default;
};

// Cumulative paging counters since boot. The compression counters exist only on kernels built
// with zswap.
struct VmStat {
    std::uint64_t majorFaults = 0;   // pgmajfault
    std::uint64_t reclaimWrites = 0; // nr_vmscan_write
    std::uint64_t swapIns = 0;       // pswpin
    std::uint64_t swapOuts = 0;      // pswpout
    std::optional<std::uint64_t> zswapIns;
    std::optional<std::uint64_t> zswapOuts;

    bool operator==(const VmStat&) const = default;
};

// The ten-second averages of memory pressure stall information, in percent.
struct PressureStall {
    double someAvg10 = 0;
    double fullAvg10 = 0;

    bool operator==(const PressureStall&) const = default;
};

struct SwapDevice {
    std::string name; // as listed, e.g. "/dev/zram0"
    std::string type; // "partition" or "file"
    std::uint64_t sizeBytes = 0;
    std::uint64_t usedBytes = 0;

    bool isZram() const { return name.starts_with("/dev/zram"); }
    bool operator==(const SwapDevice&) const = default;
};

// One reading of every memory source. Each part is empty when its file is missing or unreadable.
struct MemoryReading {
    std::optional<MemInfo> memInfo;
    std::optional<VmStat> vmStat;
    std::optional<PressureStall> pressure;
    std::vector<SwapDevice> swaps;
    // Memory that zram swap devices use for their compressed pages.
    std::uint64_t zramUsedBytes = 0;

    bool operator==(const MemoryReading&) const = default;
};

// The kernel's memory statistics.
class MemorySource {
public:
    virtual ~MemorySource() = default;
    virtual MemoryReading read() = 0;
};

} // namespace velmo::platform
