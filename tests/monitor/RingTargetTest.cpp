/*
 * Tests the pure scoring functions behind the ring: ringTarget, processorScore, smoothRing and
 * pressureBase. ringTarget takes a RingInputs built from the calm() baseline, with one signal
 * changed per case. The expected values show it returns the highest single signal score, with the
 * memory pressure level's base as the floor. An empty memory sample gives 0 whatever else is set.
 * smoothRing eases the shown value toward that target, 0.55 of the gap per step when rising and
 * 0.15 when falling. Once the eased value would sit within kRingLandingStep of the target, it
 * lands on the target exactly.
 */
#include "monitor/RingTarget.h"
#include "monitor/RingState.h"

#include <chrono>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <string>

using namespace velmo;
using namespace std::chrono_literals;
using monitor::MemoryPressureLevel;
using monitor::MemorySnapshot;
using monitor::RingInputs;
using monitor::ThermalState;

namespace {

// Holds no paging counters and no counter epoch, so only the pressure level scores; a normal level
// gives the 0.05 floor seen in the "calm" case.
MemorySnapshot sample(MemoryPressureLevel level = MemoryPressureLevel::normal) {
    MemorySnapshot s;
    s.totalBytes = 16ULL << 30;
    s.pressureLevel = level;
    s.capturedSteady = runtime::SteadyTime{} + 1000s;
    return s;
}

// The same counters two seconds on, grown by the given amounts.
MemorySnapshot later(const MemorySnapshot& before, std::uint64_t decompressions,
                     std::uint64_t swapins, std::uint64_t pageouts) {
    // Keeps counterEpoch from before, so the counters stay comparable and their growth over the 2
    // s becomes a per-second rate.
    MemorySnapshot s = before;
    s.capturedSteady += 2s;
    s.decompressionsCumulative += decompressions;
    s.swapinsCumulative += swapins;
    s.pageoutsCumulative += pageouts;
    return s;
}

// 8 cores with a run queue of 1 sits under one task per core, so the load scores nothing and the
// target stays at the 0.05 base.
RingInputs calm() {
    RingInputs in;
    in.memory = sample();
    in.cores = 8;
    in.runQueue = 1.0;
    return in;
}

} // namespace

TEST(RingTarget, TakesTheWorstSignal) {
    struct Case {
        std::string name;
        RingInputs in;
        double expected;
    };
    const auto with = [](const std::function<void(RingInputs&)>& change) {
        RingInputs in = calm();
        change(in);
        return in;
    };
    // Starts its cumulative counters well above zero, so the cases test growth between two
    // snapshots, not the counters' absolute size.
    MemorySnapshot base = sample();
    base.decompressionsCumulative = 1'000'000;
    base.swapinsCumulative = 5'000;
    base.pageoutsCumulative = 70'000;
    // Each case grows the counters by d, s and p over 2 s; for example, 600 swap-ins become 300/s,
    // which scores 0.6.
    const auto paging = [&](std::uint64_t d, std::uint64_t s, std::uint64_t p) {
        return with([&](RingInputs& in) {
            in.previous = base;
            in.memory = later(base, d, s, p);
        });
    };
    const Case cases[] = {
        {"empty memory sample", with([](RingInputs& in) {
             // An empty sample outweighs even a critical thermal state: the target is 0, not 1.
             in.memory = MemorySnapshot::empty;
             in.thermal = ThermalState::critical;
         }),
         0.0},
        {"calm", calm(), 0.05},
        {"warning base",
         with([](RingInputs& in) { in.memory.pressureLevel = MemoryPressureLevel::warning; }),
         0.55},
        {"critical base",
         with([](RingInputs& in) { in.memory.pressureLevel = MemoryPressureLevel::critical; }),
         0.85},
        // Two seconds apart: 5 000 decompressions/s is half the scale, 10 000/s all of it.
        {"decompressions at half", paging(10'000, 0, 0), 0.5},
        {"decompressions at the threshold", paging(20'000, 0, 0), 1.0},
        {"decompressions past the threshold", paging(90'000, 0, 0), 1.0},
        {"swap-ins at 0.6", paging(0, 600, 0), 0.6},
        {"swap-ins at the threshold", paging(0, 1'000, 0), 1.0},
        {"page-outs at 0.25", paging(0, 0, 1'000), 0.25},
        {"page-outs past the threshold", paging(0, 0, 9'000), 1.0},
        {"a counter that went down", with([&](RingInputs& in) {
             // Swap-ins fall from 5 000 to 10, which counts as no paging rather than a negative or
             // wrapped rate.
             in.previous = base;
             in.memory = later(base, 0, 0, 0);
             in.memory.swapinsCumulative = 10;
         }),
         0.05},
        {"no elapsed time", with([&](RingInputs& in) {
             // Both snapshots share one capture time, so the 100 000 extra swap-ins have no
             // elapsed time to divide by and score nothing.
             in.previous = base;
             in.memory = base;
             in.memory.swapinsCumulative += 100'000;
         }),
         0.05},
        {"another counter epoch", with([&](RingInputs& in) {
             // Counters from a different epoch are not compared, so even 100 000 swap-ins leave
             // only the 0.05 base.
             in.previous = base;
             in.memory = later(base, 0, 100'000, 0);
             in.memory.counterEpoch = 7;
         }),
         0.05},
        {"run queue below the cores", with([](RingInputs& in) { in.runQueue = 7.9; }), 0.05},
        {"run queue at 1.5x the cores", with([](RingInputs& in) { in.runQueue = 12; }), 0.5},
        {"run queue at 3x the cores", with([](RingInputs& in) { in.runQueue = 24; }), 1.0},
        {"run queue never read", with([](RingInputs& in) { in.runQueue.reset(); }), 0.05},
        {"zero cores count as one", with([](RingInputs& in) {
             // A core count of 0 is taken as 1, so a run queue of 1.5 is 1.5 tasks per core, the
             // same 0.5 as 12 tasks on 8 cores.
             in.cores = 0;
             in.runQueue = 1.5;
         }),
         0.5},
        {"thermal fair", with([](RingInputs& in) { in.thermal = ThermalState::fair; }), 0.3},
        {"thermal serious", with([](RingInputs& in) { in.thermal = ThermalState::serious; }), 0.7},
        {"thermal critical", with([](RingInputs& in) { in.thermal = ThermalState::critical; }),
         1.0},
        {"processor at 0.9", with([](RingInputs& in) { in.cpuUsage = 0.9; }), 0.675},
    };
    // Each case names itself in the failure message, because the loop otherwise reports only a
    // line shared by every case.
    for (const auto& c : cases) {
        EXPECT_NEAR(monitor::ringTarget(c.in), c.expected, 1e-9) << c.name;
    }
}

TEST(RingTarget, ProcessorCurveAtItsBoundaries) {
    // The curve is linear between 0.5, 0.75, 0.9 and 1.0, with slopes 0.1, 1, 2.5 and 3.25. For
    // example, 0.8 gives 0.3 + 0.05 × 2.5 = 0.425. Inputs are clamped at 0 and 1.
    const std::pair<double, double> points[] = {
        {-0.1, 0},    {0, 0},       {0.25, 0.025},  {0.5, 0.05}, {0.6, 0.15}, {0.75, 0.3},
        {0.8, 0.425}, {0.9, 0.675}, {0.95, 0.8375}, {1.0, 1.0},  {1.7, 1.0},
    };
    for (const auto& [u, score] : points) {
        EXPECT_NEAR(monitor::processorScore(u), score, 1e-12) << "u = " << u;
    }
    // NaN scores 0, so a usage that could not be computed never raises the ring.
    EXPECT_EQ(monitor::processorScore(std::nan("")), 0);
    // Continuous: just below each bound meets the bound's value.
    for (const double bound : {0.5, 0.75, 0.9, 1.0}) {
        // Each bound is approached from 1e-12 below it, so a jump between two pieces of the curve
        // would show up here.
        EXPECT_NEAR(monitor::processorScore(bound - 1e-12), monitor::processorScore(bound), 1e-9);
    }
}

// Rising from 0 toward 1 gives 0.55, then 0.55 + 0.55 × 0.45 = 0.7975. Falling from 1 toward 0
// gives 0.85, then 0.85 × 0.85 = 0.7225.
TEST(RingTarget, SmoothingRisesFastAndFallsSlowly) {
    double p = 0;
    const double rising[] = {0.55, 0.7975, 0.908875};
    for (const double expected : rising) {
        p = monitor::smoothRing(p, 1.0);
        EXPECT_DOUBLE_EQ(p, expected);
    }
    p = 1;
    const double falling[] = {0.85, 0.7225};
    for (const double expected : falling) {
        p = monitor::smoothRing(p, 0.0);
        EXPECT_DOUBLE_EQ(p, expected);
    }
    // An equal target leaves the value bit for bit as it was.
    for (const double v : {0.05, 0.1, 0.3, 0.55, 0.7, 0.85, 1.0 / 3.0}) {
        // Exact equality, not a tolerance: a settled ring must not drift by rounding on passes
        // where the target does not change.
        EXPECT_EQ(monitor::smoothRing(v, v), v);
    }
}

// Easing alone never reaches a target: each step ends within a small step of it, then on it.
TEST(RingTarget, LandsOnTheTargetOnceWithinASmallStep) {
    struct Case {
        const char* name;
        double from;
        double target;
    };
    const Case cases[] = {
        {"rising to the warming threshold", 0.05, 0.55},
        {"rising to the critical threshold", 0.05, 0.8},
        {"rising to full", 0.0, 1.0},
        {"falling to calm", 1.0, 0.05},
    };
    for (const auto& c : cases) {
        double p = c.from;
        int passes = 0;
        // The 100-pass limit keeps a ring that never lands from looping forever; the next check
        // then fails on it.
        while (p != c.target && passes < 100) {
            const double gap = std::abs(c.target - p);
            p = monitor::smoothRing(p, c.target);
            ++passes;
            // The step lands only from within reach of the target; farther away it eases.
            if (p == c.target) {
                // The step uses the rising or falling rate according to the case's direction. gap
                // × (1 − rate) is what plain easing would have left, and a landing may happen only
                // when that remainder is under kRingLandingStep.
                const double rate = c.from < c.target ? 0.55 : 0.15;
                EXPECT_LT(gap * (1 - rate), monitor::kRingLandingStep) << c.name;
            }
        }
        EXPECT_EQ(p, c.target) << c.name;
        EXPECT_LT(passes, 40) << c.name;
        // Once on the target, a further step with the same target must leave the value where it
        // is.
        EXPECT_EQ(monitor::smoothRing(p, c.target), c.target) << c.name << ": stays landed";
    }
    // A rise to warning's target ends in the warming band, which its target opens.
    double p = 0.05;
    for (int pass = 0; pass < 10; ++pass) {
        // Easing alone from 0.05 would stay just under 0.55, which is in the healthy band. Only
        // the landing puts the value on the warming threshold.
        p = monitor::smoothRing(p, monitor::pressureBase(MemoryPressureLevel::warning));
    }
    EXPECT_EQ(monitor::ringStateFor(p), monitor::RingState::warming);
}
