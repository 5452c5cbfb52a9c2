#include "monitor/MemorySnapshot.h"

#include <algorithm>
#include <string_view>

namespace velmo::monitor {
namespace {

std::uint64_t saturatingSub(std::uint64_t a, std::uint64_t b) {
    return a > b ? a - b : 0;
}

// FNV-1a, enough to tell counter layouts apart.
struct Fingerprint {
    std::uint64_t h = 1469598103934665603ull;
    void add(std::string_view s) {
        for (const unsigned char c : s) {
            h = (h ^ c) * 1099511628211ull;
        }
        h = (h ^ 0xff) * 1099511628211ull;
    }
};

// MemAvailable as a share of MemTotal; empty when the kernel does not report it.
std::optional<double> availableShare(const platform::MemoryReading& reading) {
    const auto& m = reading.memInfo;
    if (!m || !m->available || !m->total || *m->total == 0) {
        return std::nullopt;
    }
    return static_cast<double>(*m->available) / static_cast<double>(*m->total);
}

MemoryPressureLevel stallLevel(const platform::PressureStall& psi) {
    if (psi.fullAvg10 >= 10 || psi.someAvg10 >= 40) {
        return MemoryPressureLevel::critical;
    }
    if (psi.someAvg10 >= 10 || psi.fullAvg10 >= 2) {
        return MemoryPressureLevel::warning;
    }
    return MemoryPressureLevel::normal;
}

} // namespace

const MemorySnapshot MemorySnapshot::empty{};

std::optional<MemoryPressureLevel> memoryPressureLevelFromRaw(int raw) {
    switch (raw) {
    case 1:
        return MemoryPressureLevel::normal;
    case 2:
        return MemoryPressureLevel::warning;
    case 4:
        return MemoryPressureLevel::critical;
    default:
        return std::nullopt;
    }
}

MemoryPressureLevel pressureLevelOf(const platform::MemoryReading& reading) {
    const auto share = availableShare(reading);
    if (reading.pressure) {
        const auto level = stallLevel(*reading.pressure);
        // With nothing left to reclaim there is nothing to stall on: the stall averages stay
        // calm until the OOM killer acts, so an almost full machine must not read normal.
        if (level == MemoryPressureLevel::normal && share && *share < 0.05) {
            return MemoryPressureLevel::warning;
        }
        return level;
    }
    if (share && *share < 0.05) {
        return MemoryPressureLevel::critical;
    }
    if (share && *share < 0.10) {
        return MemoryPressureLevel::warning;
    }
    return MemoryPressureLevel::normal;
}

MemorySnapshot makeMemorySnapshot(const platform::MemoryReading& reading,
                                  runtime::WallTime capturedAt, runtime::SteadyTime steady) {
    if (!reading.memInfo || !reading.memInfo->total || *reading.memInfo->total == 0) {
        return MemorySnapshot::empty;
    }
    const auto& m = *reading.memInfo;
    MemorySnapshot s;
    s.totalBytes = *m.total;
    s.freeBytes = m.free.value_or(0);
    s.activeBytes = m.active.value_or(0);
    s.inactiveBytes = m.inactive.value_or(0);
    s.wiredBytes = m.unevictable.value_or(0) + m.kernelStack.value_or(0) +
                   m.pageTables.value_or(0) + m.slabUnreclaimable.value_or(0);
    s.compressedBytes = m.zswap.value_or(0) + reading.zramUsedBytes;
    s.pressureLevel = pressureLevelOf(reading);
    s.swapTotalBytes = m.swapTotal.value_or(0);
    s.swapUsedBytes = saturatingSub(s.swapTotalBytes, m.swapFree.value_or(s.swapTotalBytes));
    s.capturedAt = capturedAt;
    s.capturedSteady = steady;

    const bool zramOnly =
        !reading.swaps.empty() && std::all_of(reading.swaps.begin(), reading.swaps.end(),
                                              [](const auto& d) { return d.isZram(); });
    const bool hasZswap = reading.vmStat && reading.vmStat->zswapIns && reading.vmStat->zswapOuts;
    if (const auto& v = reading.vmStat) {
        const std::uint64_t zin = v->zswapIns.value_or(0);
        const std::uint64_t zout = v->zswapOuts.value_or(0);
        s.pageinsCumulative = v->majorFaults;
        // Pages written by reclaim, less those that went to swap or to compression.
        s.pageoutsCumulative = saturatingSub(saturatingSub(v->reclaimWrites, v->swapOuts), zout);
        s.decompressionsCumulative = zin;
        s.compressionsCumulative = zout;
        if (zramOnly) {
            // zram swap is compression in memory, not I/O.
            s.decompressionsCumulative += v->swapIns;
            s.compressionsCumulative += v->swapOuts;
        } else {
            s.swapinsCumulative = v->swapIns;
            s.swapoutsCumulative = v->swapOuts;
        }
    }

    Fingerprint epoch;
    for (const auto& d : reading.swaps) {
        epoch.add(d.name);
    }
    epoch.add(zramOnly ? "zram-only" : "mixed");
    epoch.add(hasZswap ? "zswap" : "no-zswap");
    epoch.add(reading.vmStat ? "vmstat" : "no-vmstat");
    s.counterEpoch = epoch.h;
    return s;
}

MemorySnapshot MemorySampler::capture() {
    const auto reading = source_.read();
    return makeMemorySnapshot(reading, sched_.wallNow(), sched_.now());
}

} // namespace velmo::monitor
