#include "monitor/RunQueueAverage.h"

#include <chrono>
#include <cmath>
#include <gtest/gtest.h>

using namespace velmo;
using namespace std::chrono_literals;
using monitor::RunQueueAverage;

namespace {
const runtime::SteadyTime start = runtime::SteadyTime{} + 1000s;
}

// The reading itself is running while it reads: the kernel's count always holds it.
TEST(RunQueueAverage, TheReaderIsNotCounted) {
    const std::pair<std::uint32_t, double> cases[] = {{0, 0}, {1, 0}, {2, 1}, {17, 16}};
    for (const auto& [procsRunning, others] : cases) {
        EXPECT_EQ(monitor::runnableBesidesReader(procsRunning), others) << procsRunning;
    }
}

// Passes come 15 s apart at rest, 2 s apart while the popover is open, and the average decays over
// the time that really passed: the old average keeps e^(-t/60 s).
TEST(RunQueueAverage, DecaysOverTheElapsedTimeFromTheFirstReading) {
    struct Step {
        std::chrono::milliseconds after; // since the previous reading
        double runnable;
        double average;
    };
    const Step steps[] = {
        {0ms, 4, 4},                    // the first reading is the average
        {15s, 0, 3.1152031322856195},   // 4 e^(-1/4)
        {15s, 0, 2.4261226388505337},   // 4 e^(-1/2)
        {2s, 10, 2.6744238732200682},   // 4 e^(-1/2) e^(-1/30) + 10 (1 - e^(-1/30))
        {0ms, 100, 2.6744238732200682}, // no time passed: nothing moves
        {60s, 1, 1.6159861187643207},   // 2.67442... e^(-1) + 1 (1 - e^(-1))
    };
    RunQueueAverage average;
    EXPECT_FALSE(average.value());
    auto at = start;
    for (const auto& s : steps) {
        at += s.after;
        average.add(s.runnable, at);
        ASSERT_TRUE(average.value());
        EXPECT_NEAR(*average.value(), s.average, 1e-12) << "reading " << s.runnable;
    }
}

// However the time is cut into passes, a steady run queue gives the same average: the decay
// follows the clock, not a count of passes.
TEST(RunQueueAverage, IrregularPassesAgreeWithOneLongStep) {
    const std::vector<std::vector<std::chrono::milliseconds>> splits = {
        {45s}, {15s, 15s, 15s}, {2s, 13s, 5ms, 29'995ms}, {44s, 1s}};
    for (const auto& split : splits) {
        RunQueueAverage average;
        auto at = start;
        average.add(12, at);
        for (const auto step : split) {
            at += step;
            average.add(2, at);
        }
        // 2 + (12 - 2) e^(-45/60)
        EXPECT_NEAR(*average.value(), 6.7236655274101470, 1e-12) << split.size() << " passes";
    }
}

// After a long gap (the machine slept, the monitor was stopped) the old queue has faded: the
// average is the new reading, not a blend that still shows the old burst.
TEST(RunQueueAverage, ALongGapForgetsTheOldQueue) {
    RunQueueAverage average;
    average.add(16, start);
    average.add(0, start + 10min);
    EXPECT_NEAR(*average.value(), 0.0007263988761997577, 1e-15); // 16 e^(-10)
    average.add(3, start + 10min + std::chrono::hours(24 * 365));
    EXPECT_TRUE(std::isfinite(*average.value()));
    EXPECT_DOUBLE_EQ(*average.value(), 3);
}
