/*
 * Tests how MemorySampler and the pressure helpers turn platform memory readings into a
 * MemorySnapshot. captureFixture points a ProcMemorySource at a directory tree under
 * VELMO_FIXTURES/memory, so each case is read the way a live system would be. Other tests fill in
 * a MemoryReading or a FakeMemorySource by hand to reach pressureLevelOf, counterDelta and the
 * counter epoch directly. The last test reads the real machine and checks only the totals that
 * sysinfo can confirm.
 */
#include "monitor/MemorySnapshot.h"
#include "platform/fake/FakeSources.h"
#include "platform/linux/ProcMemorySource.h"
#include "platform/linux/ProcText.h"
#include "runtime/ManualScheduler.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <set>
#include <sys/sysinfo.h>

using namespace velmo;
using monitor::MemoryPressureLevel;
using monitor::MemorySnapshot;

namespace {

constexpr std::uint64_t KiB = 1024;

// A new scheduler and sampler on each call means that no state from one capture carries into the
// next fixture.
MemorySnapshot captureFixture(const std::string& name) {
    runtime::ManualScheduler sched;
    platform::ProcMemorySource source(
        platform::SysRoot{std::string(VELMO_FIXTURES) + "/memory/" + name});
    return monitor::MemorySampler(source, sched).capture();
}

} // namespace

TEST(MemorySnapshot, FixtureTreesMapFieldByField) {
    struct Case {
        const char* name;
        MemorySnapshot expected;
    };
    // Each case starts from a default snapshot and sets only the fields that differ, so every
    // field left unset must keep its default.
    const auto make = [](auto fill) {
        MemorySnapshot s;
        fill(s);
        return s;
    };
    const Case cases[] = {
        {"desktop", make([](MemorySnapshot& s) {
             s.totalBytes = 16303428 * KiB;
             s.freeBytes = 2345678 * KiB;
             s.activeBytes = 5242880 * KiB;
             s.inactiveBytes = 4194304 * KiB;
             s.wiredBytes = (18864 + 16384 + 65536 + 131072) * KiB;
             s.compressedBytes = 20480 * KiB;
             s.swapTotalBytes = 8388604 * KiB;
             // Swap in use is total minus free, both in KiB.
             s.swapUsedBytes = (8388604 - 7340028) * KiB;
             s.pageinsCumulative = 1412;
             s.pageoutsCumulative = 5000 - 800 - 2000; // reclaim writes less swap and zswap
             s.swapinsCumulative = 120;
             s.swapoutsCumulative = 800;
             s.decompressionsCumulative = 40;
             s.compressionsCumulative = 2000;
         })},
        {"zram-only", make([](MemorySnapshot& s) {
             s.totalBytes = 4000000 * KiB;
             s.freeBytes = 400000 * KiB;
             s.activeBytes = 1500000 * KiB;
             s.inactiveBytes = 1500000 * KiB;
             s.wiredBytes = 3000 * KiB;
             s.compressedBytes = 160432128; // the device's memory in use
             // The zram-only tree is expected to read as warning, which agrees with the pressure
             // test below.
             s.pressureLevel = MemoryPressureLevel::warning;
             s.swapTotalBytes = 2000000 * KiB;
             s.swapUsedBytes = 500000 * KiB;
             s.pageinsCumulative = 500;
             s.pageoutsCumulative = 9000 - 4000;
             // Swapping to zram is compression: no swap-ins or swap-outs.
             s.decompressionsCumulative = 700;
             s.compressionsCumulative = 4000;
         })},
        {"old-kernel", make([](MemorySnapshot& s) {
             s.totalBytes = 2048000 * KiB;
             s.freeBytes = 20480 * KiB;
             s.activeBytes = 1000000 * KiB;
             s.inactiveBytes = 800000 * KiB;
             s.wiredBytes = (2000 + 3000 + 4000) * KiB;
             s.swapTotalBytes = 1048572 * KiB;
             s.pageinsCumulative = 77;
             s.pageoutsCumulative = 1; // 10 - 9
             s.swapinsCumulative = 3;
             s.swapoutsCumulative = 9;
         })},
        {"truncated", make([](MemorySnapshot& s) {
             // The cut-off last lines are not trusted.
             s.totalBytes = 16303428 * KiB;
             s.freeBytes = 2345678 * KiB;
             s.pageinsCumulative = 1412;
         })},
    };
    // capturedAt must be set, but the times and counterEpoch change from run to run, so they are
    // copied from the expected value before the whole struct is compared.
    for (const auto& c : cases) {
        auto got = captureFixture(c.name);
        EXPECT_NE(got.capturedAt, monitor::distantPast) << c.name;
        got.capturedAt = c.expected.capturedAt;
        got.capturedSteady = c.expected.capturedSteady;
        got.counterEpoch = 0;
        EXPECT_EQ(got, c.expected) << c.name;
    }
    // A tree that cannot be read yields exactly MemorySnapshot::empty, whose capturedAt is
    // distantPast and which reports isEmpty.
    EXPECT_EQ(captureFixture("missing"), MemorySnapshot::empty);
    EXPECT_EQ(MemorySnapshot::empty.capturedAt, monitor::distantPast);
    EXPECT_TRUE(MemorySnapshot::empty.isEmpty());
}

TEST(MemorySnapshot, PressureLevelOfFixtures) {
    struct Case {
        const char* name;
        MemoryPressureLevel level;
    };
    for (const auto& c : {Case{"desktop", MemoryPressureLevel::normal},
                          Case{"psi-calm-low-available", MemoryPressureLevel::warning},
                          Case{"no-psi-warning", MemoryPressureLevel::warning},
                          Case{"no-psi-critical", MemoryPressureLevel::critical},
                          Case{"no-psi-plenty", MemoryPressureLevel::normal},
                          Case{"old-kernel", MemoryPressureLevel::normal},
                          Case{"zram-only", MemoryPressureLevel::warning}}) {
        EXPECT_EQ(captureFixture(c.name).pressureLevel, c.level) << c.name;
    }
}

// Stall information sets the level; with it calm, available memory under 5 % of the total still
// means warning: with nothing left to reclaim there are no stalls until the OOM killer acts.
TEST(MemorySnapshot, LowAvailableMemoryLiftsOnlyACalmStallReading) {
    using platform::PressureStall;
    constexpr std::uint64_t GiB = 1ULL << 30;
    constexpr std::uint64_t MiB = 1ULL << 20;
    const PressureStall calm{3.5, 0.5};
    const PressureStall stallWarning{12, 0};
    const PressureStall stallCritical{45, 0};
    struct Case {
        const char* what;
        std::optional<PressureStall> stall;
        std::uint64_t total;
        std::optional<std::uint64_t> available;
        MemoryPressureLevel level;
    };
    // 65 MiB of 23 GiB is about 0.28 %, far under 5 %. Without stall data the available share
    // decides alone: under 5 % is critical, 5 % up to 10 % is warning and 10 % or more is normal.
    // If availability is unknown as well, the level is normal.
    const Case cases[] = {
        {"calm, 4.9 % available", calm, 1'000'000, 49'000, MemoryPressureLevel::warning},
        {"calm, 65 MiB of 23 GiB", calm, 23 * GiB, 65 * MiB, MemoryPressureLevel::warning},
        {"calm, none available", calm, 1'000'000, 0, MemoryPressureLevel::warning},
        {"calm, 5 % available", calm, 1'000'000, 50'000, MemoryPressureLevel::normal},
        {"calm, 60 % available", calm, 1'000'000, 600'000, MemoryPressureLevel::normal},
        {"calm, availability unknown", calm, 1'000'000, std::nullopt, MemoryPressureLevel::normal},
        {"stall warning, 1 % available", stallWarning, 1'000'000, 10'000,
         MemoryPressureLevel::warning},
        {"stall warning, 60 % available", stallWarning, 1'000'000, 600'000,
         MemoryPressureLevel::warning},
        {"stall critical, 1 % available", stallCritical, 1'000'000, 10'000,
         MemoryPressureLevel::critical},
        {"stall critical, 60 % available", stallCritical, 1'000'000, 600'000,
         MemoryPressureLevel::critical},
        {"no stalls read, 4.9 % available", std::nullopt, 1'000'000, 49'000,
         MemoryPressureLevel::critical},
        {"no stalls read, 5 % available", std::nullopt, 1'000'000, 50'000,
         MemoryPressureLevel::warning},
        {"no stalls read, 9.9 % available", std::nullopt, 1'000'000, 99'000,
         MemoryPressureLevel::warning},
        {"no stalls read, 10 % available", std::nullopt, 1'000'000, 100'000,
         MemoryPressureLevel::normal},
        {"neither", std::nullopt, 1'000'000, std::nullopt, MemoryPressureLevel::normal},
    };
    for (const auto& c : cases) {
        platform::MemoryReading r;
        r.pressure = c.stall;
        r.memInfo = platform::MemInfo{};
        r.memInfo->total = c.total;
        r.memInfo->free = c.total / 100; // never decides
        r.memInfo->available = c.available;
        EXPECT_EQ(monitor::pressureLevelOf(r), c.level) << c.what;
    }
}

// The thresholds apply to avg10: some at 10 or full at 2 gives warning, and some at 40 or full at
// 10 gives critical. Each edge is inclusive, as 9.99/1.99 against 10.00/2.00 shows.
TEST(MemorySnapshot, StallThresholdsAtTheirEdges) {
    struct Case {
        double some;
        double full;
        MemoryPressureLevel level;
    };
    const Case cases[] = {
        {0.00, 0.00, MemoryPressureLevel::normal},     {9.99, 1.99, MemoryPressureLevel::normal},
        {10.00, 0.00, MemoryPressureLevel::warning},   {0.00, 2.00, MemoryPressureLevel::warning},
        {39.99, 9.99, MemoryPressureLevel::warning},   {40.00, 0.00, MemoryPressureLevel::critical},
        {12.00, 10.00, MemoryPressureLevel::critical},
    };
    for (const auto& c : cases) {
        // The values are built as text and run through parsePressure, so the edge cases also
        // exercise the parser; only avg10 varies.
        const auto text = fmt::format("some avg10={:.2f} avg60=0.00 avg300=0.00 total=1\n"
                                      "full avg10={:.2f} avg60=0.00 avg300=0.00 total=1\n",
                                      c.some, c.full);
        platform::MemoryReading r;
        r.pressure = platform::proctext::parsePressure(text);
        ASSERT_TRUE(r.pressure) << text;
        // With memory to spare, stalls alone decide.
        r.memInfo = platform::MemInfo{};
        r.memInfo->total = 1000;
        r.memInfo->available = 500;
        EXPECT_EQ(monitor::pressureLevelOf(r), c.level) << text;
    }
}

// Only 1, 2 and 4 map to a level; any other raw value, such as 0, 3, 8 or -1, gives none.
TEST(MemorySnapshot, RawLevelMapping) {
    EXPECT_EQ(monitor::memoryPressureLevelFromRaw(1), MemoryPressureLevel::normal);
    EXPECT_EQ(monitor::memoryPressureLevelFromRaw(2), MemoryPressureLevel::warning);
    EXPECT_EQ(monitor::memoryPressureLevelFromRaw(4), MemoryPressureLevel::critical);
    for (const int raw : {0, 3, 8, -1}) {
        EXPECT_FALSE(monitor::memoryPressureLevelFromRaw(raw)) << raw;
    }
}

TEST(MemorySnapshot, CountersNeverWrapAndEpochsSeparateLayouts) {
    runtime::ManualScheduler sched;
    platform::FakeMemorySource source;
    // The fake source lets the test change one counter at a time between captures.
    monitor::MemorySampler sampler(source, sched);
    source.reading.memInfo = platform::MemInfo{};
    source.reading.memInfo->total = 8ull << 30;
    source.reading.vmStat = platform::VmStat{100, 50, 5, 20, {}, {}};
    source.reading.swaps = {{"/dev/sda2", "partition", 1 << 30, 0}};

    const auto first = sampler.capture();
    // The fault counter drops from 100 to 90 with the layout unchanged, so the epoch stays the
    // same.
    source.reading.vmStat->majorFaults = 90; // went down
    const auto second = sampler.capture();
    EXPECT_EQ(first.counterEpoch, second.counterEpoch);
    // counterDelta(old, new) gives 0 when a counter goes down, instead of wrapping; the reverse
    // order gives the 10.
    EXPECT_EQ(monitor::counterDelta(first.pageinsCumulative, second.pageinsCumulative), 0u);
    EXPECT_EQ(monitor::counterDelta(second.pageinsCumulative, first.pageinsCumulative), 10u);

    // Swap writes larger than reclaim writes never underflow the page-outs.
    source.reading.vmStat->swapOuts = 80;
    // A swap-out count above the reclaim writes would make the page-outs negative, so the value is
    // expected to stop at 0.
    EXPECT_EQ(sampler.capture().pageoutsCumulative, 0u);

    // Each layout change must open a new epoch: adding a device, leaving zram only, and zswap
    // counters appearing. Together with the first, that makes four distinct values.
    std::set<std::uint64_t> epochs{second.counterEpoch};
    source.reading.swaps.push_back({"/dev/zram0", "partition", 1 << 30, 0});
    epochs.insert(sampler.capture().counterEpoch); // another device
    source.reading.swaps.erase(source.reading.swaps.begin());
    epochs.insert(sampler.capture().counterEpoch); // zram only
    source.reading.vmStat->zswapIns = 0;
    source.reading.vmStat->zswapOuts = 0;
    epochs.insert(sampler.capture().counterEpoch); // zswap counters appear
    EXPECT_EQ(epochs.size(), 4u);
}

TEST(MemorySnapshot, LiveTotalIsExact) {
    runtime::ManualScheduler sched;
    platform::ProcMemorySource source(platform::SysRoot{});
    const auto s = monitor::MemorySampler(source, sched).capture();
    // sysinfo reports totalram in units of mem_unit, so their product is the exact byte total to
    // compare against.
    struct sysinfo info {};
    ASSERT_EQ(::sysinfo(&info), 0);
    EXPECT_EQ(s.totalBytes, static_cast<std::uint64_t>(info.totalram) * info.mem_unit);
    EXPECT_GT(s.freeBytes, 0u);
    EXPECT_LE(s.freeBytes, s.totalBytes);
}
