#include "monitor/CadencePolicy.h"
#include "monitor/SystemMonitor.h"
#include "platform/fake/FakeInstalledApps.h"
#include "platform/fake/FakeRunningAppRegistry.h"
#include "platform/fake/FakeSources.h"
#include "runtime/ManualScheduler.h"
#include "runtime/UserDefaults.h"

#include <gtest/gtest.h>

using namespace velmo;
using namespace std::chrono_literals;

namespace {

// A monitor over an empty machine; each pass reads the memory source once.
struct Cadence : ::testing::Test {
    runtime::ManualScheduler sched;
    runtime::MemoryDefaults defaults;
    runtime::Published<std::int64_t> idleThreshold{sched, 60};
    platform::FakeMemorySource memory;
    platform::FakeCpuSource cpu;
    platform::FakeThermalSource thermal;
    platform::FakeProcessSource processes;
    platform::FakeRunningAppRegistry apps{sched};
    platform::FakeInstalledApps installed;
    monitor::IdleAppTracker idle{sched, apps, defaults};
    monitor::SystemMonitor monitor{
        sched, monitor::MonitorSources{memory, cpu, thermal, processes, apps, installed}, idle,
        idleThreshold, "/home/ann"};
    monitor::CadencePolicy policy{monitor};

    int passes() const { return memory.reads; }
};

TEST_F(Cadence, OpeningSamplesAtOnceThenEveryTwoSecondsClosingEveryFifteen) {
    // As after launch: the idle cadence's timer runs.
    monitor.startTimer();
    sched.advance(5s);

    policy.popoverWillOpen();
    EXPECT_EQ(passes(), 1);
    EXPECT_EQ(monitor.cadence(), monitor::MonitorCadence::active);
    sched.advance(1999ms);
    EXPECT_EQ(passes(), 1);
    sched.advance(1ms);
    EXPECT_EQ(passes(), 2);

    policy.popoverDidClose();
    EXPECT_EQ(monitor.cadence(), monitor::MonitorCadence::idle);
    sched.advance(14999ms);
    EXPECT_EQ(passes(), 2);
    sched.advance(1ms);
    EXPECT_EQ(passes(), 3);
}

TEST_F(Cadence, TheCadenceInForceKeepsItsGrid) {
    monitor.startTimer();
    sched.advance(10s);
    // Already idle: the pass due at 15 s stays due at 15 s.
    policy.popoverDidClose();
    sched.advance(5s);
    EXPECT_EQ(passes(), 1);

    policy.popoverWillOpen();
    sched.advance(1500ms);
    // A second open samples at once but does not put the 2-second pass off.
    policy.popoverWillOpen();
    EXPECT_EQ(passes(), 3);
    sched.advance(500ms);
    EXPECT_EQ(passes(), 4);
}

} // namespace
