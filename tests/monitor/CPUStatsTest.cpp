#include "monitor/CPUStats.h"
#include "platform/fake/FakeSources.h"
#include "platform/linux/ProcCpuSource.h"
#include "platform/linux/ProcText.h"
#include "runtime/ManualScheduler.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

using namespace velmo;
using platform::CpuTicks;

TEST(CPUStats, SequenceOfSamples) {
    runtime::ManualScheduler sched;
    platform::FakeCpuSource source;
    monitor::CPUStats stats(source, sched);
    source.queue = {
        CpuTicks{100, 0, 100, 800},  // first: baseline only
        CpuTicks{130, 10, 110, 850}, // busy 50 of 100
        CpuTicks{130, 10, 110, 850}, // no ticks at all
        std::nullopt,                // failed read
        CpuTicks{160, 10, 140, 890}, // measured from the last good read: busy 60 of 100
        CpuTicks{200, 10, 180, 880}, // idle (with iowait) went down: its growth counts as 0
    };
    const double expected[] = {0, 0.5, 0, 0, 0.6, 1.0};
    for (const double e : expected) {
        EXPECT_DOUBLE_EQ(stats.sample().usage, e);
        sched.advance(std::chrono::seconds(2));
    }
    EXPECT_EQ(stats.baseline(), (CpuTicks{200, 10, 180, 880}));
}

// A sample right after another sees a tick or two: it repeats the last share and measures the
// next one from the old baseline.
TEST(CPUStats, ShortIntervalsKeepTheLastShareAndTheBaseline) {
    runtime::ManualScheduler sched;
    platform::FakeCpuSource source;
    monitor::CPUStats stats(source, sched);
    source.queue = {
        CpuTicks{100, 0, 100, 800}, CpuTicks{120, 0, 120, 960}, // 2 s later: busy 40 of 200
        CpuTicks{121, 0, 120, 960}, // 5 ms later: one busy tick, nothing else
        CpuTicks{140, 0, 140, 1120} // 2 s after the baseline: busy 40 of 200
    };
    stats.sample();
    sched.advance(std::chrono::seconds(2));
    EXPECT_DOUBLE_EQ(stats.sample().usage, 0.2);
    sched.advance(std::chrono::milliseconds(5));
    EXPECT_DOUBLE_EQ(stats.sample().usage, 0.2);
    EXPECT_EQ(stats.baseline(), (CpuTicks{120, 0, 120, 960}));
    sched.advance(std::chrono::milliseconds(1995));
    EXPECT_DOUBLE_EQ(stats.sample().usage, 0.2);
    EXPECT_EQ(stats.baseline(), (CpuTicks{140, 0, 140, 1120}));
}

TEST(CPUStats, FailedReadKeepsBaselineAndGivesZero) {
    runtime::ManualScheduler sched;
    platform::FakeCpuSource source;
    monitor::CPUStats stats(source, sched);
    source.queue = {std::nullopt};
    EXPECT_EQ(stats.sample(), monitor::CPUSnapshot::zero);
    EXPECT_FALSE(stats.hasBaseline());
    source.queue = {CpuTicks{1, 1, 1, 1}};
    const auto first = stats.sample();
    EXPECT_EQ(first.usage, 0);
    EXPECT_EQ(first.capturedAt, sched.wallNow());
    EXPECT_TRUE(stats.hasBaseline());
}

TEST(CPUStats, StatLineGroupsTicks) {
    // user nice system idle iowait irq softirq steal guest guest_nice
    const auto ticks =
        platform::proctext::parseCpuTicks("cpu  24049 5152 7248 524381 1068 11 190 136 0 0\n"
                                          "cpu0 1 2 3 4 5 6 7 8 9 10\nbtime 1797273115\n");
    ASSERT_TRUE(ticks);
    EXPECT_EQ(*ticks, (CpuTicks{24049, 5152, 7248 + 11 + 190 + 136, 524381 + 1068}));
    EXPECT_FALSE(platform::proctext::parseCpuTicks("cpu  1 2 3\n"));
    EXPECT_FALSE(platform::proctext::parseCpuTicks("cpu  1 2 3 4 5 6 7 8 9 10"));
    EXPECT_FALSE(platform::proctext::parseCpuTicks("intr 1 2 3 4\n"));

    platform::ProcCpuSource live(platform::SysRoot{});
    EXPECT_TRUE(live.readTicks());
    EXPECT_GE(live.processorCount(), 1);
}

TEST(CPUStats, OnlineProcessorsFromTheKernelsList) {
    using platform::proctext::parseCpuList;
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"0-7\n", 8},
        {"0\n", 1},
        {"0-3,6\n", 5},
        {"0,2-3,8-9\n", 5},
        {"", std::nullopt},
        {"3-1\n", std::nullopt},
        {"0-\n", std::nullopt},
        {"a-b\n", std::nullopt},
        {"0,,1\n", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(parseCpuList(text), expected) << text;
    }

    // Two of eight configured processors switched off.
    test::TempDir root;
    platform::ProcCpuSource cpu(platform::SysRoot{root.path()}, 8);
    EXPECT_EQ(cpu.onlineProcessorCount(), 8) << "unreadable: as configured";
    root.write("sys/devices/system/cpu/online", "0-3,6-7\n");
    EXPECT_EQ(cpu.onlineProcessorCount(), 6);
    EXPECT_EQ(cpu.processorCount(), 8);
    root.write("proc/loadavg", "1.75 0.58 0.59 1/123 4567\n");
    EXPECT_EQ(cpu.loadAverage(), 1.75);

    platform::ProcCpuSource live(platform::SysRoot{});
    EXPECT_GE(live.onlineProcessorCount(), 1);
    EXPECT_LE(live.onlineProcessorCount(), live.processorCount());
}
