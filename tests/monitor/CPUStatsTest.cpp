#include "monitor/CPUStats.h"
#include "platform/fake/FakeSources.h"
#include "runtime/ManualScheduler.h"

#include <cmath>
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

// Every sample moves the run queue's average on the scheduler's clock, a sample too soon for a new
// processor share too; a read without the running tasks leaves it where it was, and the next one
// decays it over all the time since the last.
TEST(CPUStats, RunQueueAverageOnTheSchedulersClock) {
    runtime::ManualScheduler sched;
    platform::FakeCpuSource source;
    monitor::CPUStats stats(source, sched);
    source.queue = {CpuTicks{100, 0, 100, 800}};
    source.running = std::nullopt;
    EXPECT_FALSE(stats.sample().runQueue) << "never reported";

    source.running = 5; // four besides the reader
    EXPECT_EQ(stats.sample().runQueue, 4.0);
    sched.advance(std::chrono::seconds(15));
    source.running = 1;
    EXPECT_NEAR(*stats.sample().runQueue, 4 * std::exp(-0.25), 1e-12);
    sched.advance(std::chrono::milliseconds(6));
    EXPECT_NEAR(*stats.sample().runQueue, 4 * std::exp(-0.2501), 1e-12);

    sched.advance(std::chrono::milliseconds(14'994));
    source.queue = {std::nullopt};
    const auto failed = stats.sample();
    EXPECT_EQ(failed.usage, 0);
    EXPECT_EQ(failed.capturedAt, monitor::distantPast);
    EXPECT_NEAR(*failed.runQueue, 4 * std::exp(-0.2501), 1e-12) << "kept, not decayed";

    sched.advance(std::chrono::seconds(15));
    source.queue = {CpuTicks{200, 0, 200, 1600}};
    EXPECT_NEAR(*stats.sample().runQueue, 4 * std::exp(-0.75), 1e-12);
}
