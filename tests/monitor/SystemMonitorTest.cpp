/*
 * Tests SystemMonitor passes from start to end. Each refresh reads the memory, processor, thermal
 * and process sources. It then publishes memory, cpu, thermal, the top hogs, idle apps, orphan
 * helpers, leaky apps and lastUpdate, and ringProgress last. Observers hear of a pass only when
 * the scheduler runs pending work. Rig wires fake sources to the monitor, with a thermal source
 * that records what the monitor holds while it is being sampled. SourcesRig takes real memory and
 * processor readers over fixture folders, and FixtureMachine builds a whole proc and sys tree in a
 * temporary folder. The ring takes its target on the first pass and eases toward it on later ones.
 */
#include "monitor/SystemMonitor.h"
#include "monitor/RingState.h"
#include "monitor/RingTarget.h"
#include "platform/fake/FakeInstalledApps.h"
#include "platform/fake/FakeRunningAppRegistry.h"
#include "platform/fake/FakeSources.h"
#include "platform/linux/DesktopCatalogue.h"
#include "platform/linux/DesktopInstalledApps.h"
#include "platform/linux/LinuxRunningAppRegistry.h"
#include "platform/linux/ProcCpuSource.h"
#include "platform/linux/ProcMemorySource.h"
#include "platform/linux/ProcProcessSource.h"
#include "platform/linux/SysThermalSource.h"
#include "runtime/ManualScheduler.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace velmo;
using namespace std::chrono_literals;
using monitor::MonitorCadence;
using monitor::SystemMonitor;

namespace {

// 16 GiB total with 8 GiB available scores normal. fullAvg10 becomes the second pressure stall
// value, and the tests pass 12 to reach the critical level, whose target is 0.85.
platform::MemoryReading reading(double fullAvg10 = 0) {
    platform::MemoryReading r;
    platform::MemInfo m;
    m.total = 16ULL << 30;
    m.free = 4ULL << 30;
    m.available = 8ULL << 30;
    r.memInfo = m;
    r.vmStat = platform::VmStat{};
    r.pressure = platform::PressureStall{0, fullAvg10};
    return r;
}

// A thermal source that notes what the monitor shows at the moment it is sampled, which is
// after `memory` is assigned and before `ringProgress` is.
class PeekingThermalSource final : public platform::ThermalSource {
public:
    // Records the pressure level and ring progress each time the thermal source is sampled. This
    // falls after memory is assigned and before ringProgress is, so each entry pairs the new level
    // with the previous ring value. Returning no zones keeps the thermal score out of the target.
    std::vector<platform::ThermalZone> zones() override {
        if (monitor) {
            seen.emplace_back(monitor->memory.get().pressureLevel, monitor->ringProgress.get());
        }
        return {};
    }
    std::vector<platform::PowerSupply> powerSupplies() override { return {}; }
    bool lowPowerMode() override { return false; }

    // Stays null until Rig's constructor sets it, and any sampling before then records nothing.
    SystemMonitor* monitor = nullptr;
    std::vector<std::pair<monitor::MemoryPressureLevel, double>> seen;
};

// startTicks is fixed at 10, so a pid keeps the same start across passes and is seen as the same
// process. Its CPU tick deltas then turn into a processor share.
platform::ProcStat stat(int pid, std::uint64_t residentPages, std::uint64_t cpuTicks = 0) {
    platform::ProcStat s;
    s.pid = pid;
    s.parentPid = 1;
    s.name = "p" + std::to_string(pid);
    s.residentPages = residentPages;
    s.userTicks = cpuTicks;
    s.startTicks = 10;
    return s;
}

// Members are built in declaration order, so every source, idle and idleThreshold exist before
// monitor takes references to them. Moving monitor higher would hand it references to objects not
// yet built.
struct Rig {
    runtime::ManualScheduler sched;
    runtime::MemoryDefaults defaults;
    runtime::Published<std::int64_t> idleThreshold{sched, 60};
    platform::FakeMemorySource memory;
    platform::FakeCpuSource cpu;
    PeekingThermalSource thermal;
    platform::FakeProcessSource processes;
    platform::FakeRunningAppRegistry apps{sched};
    platform::FakeInstalledApps installed;
    monitor::IdleAppTracker idle{sched, apps, defaults};
    SystemMonitor monitor{sched,
                          monitor::MonitorSources{memory, cpu, thermal, processes, apps, installed},
                          idle, idleThreshold, "/home/ann"};

    // Gives the first pass a valid memory sample. It links the thermal source back to the monitor
    // only after the monitor exists.
    Rig() {
        memory.reading = reading();
        thermal.monitor = &monitor;
    }
    // Advances 2 s before each refresh, so rates from CPU ticks and paging counters have elapsed
    // time to divide by. For example, 100 ticks in one pass read as half a core.
    void pass() {
        sched.advance(2s);
        monitor.refresh();
    }
};

} // namespace

// The first pass jumps straight from 0 to its 0.05 target, with no easing.
TEST(SystemMonitor, FirstPassTakesTheTargetLaterPassesEase) {
    Rig rig;
    EXPECT_EQ(rig.monitor.ringProgress.get(), 0);
    rig.pass();
    EXPECT_DOUBLE_EQ(rig.monitor.ringProgress.get(), 0.05);
    EXPECT_TRUE(rig.monitor.hasSampledOnce());
    // The first pass had no earlier valid sample, so there is nothing to take rates against yet.
    EXPECT_FALSE(rig.monitor.previousMemorySnapshot())
        << "the first pass had no valid sample before it";

    // The critical target is 0.85, so the ring eases 0.55 of the way from 0.05: 0.05 + 0.8 × 0.55
    // = 0.49.
    rig.memory.reading = reading(12); // critical: 0.85
    rig.pass();
    EXPECT_DOUBLE_EQ(rig.monitor.ringProgress.get(), 0.05 + 0.8 * 0.55);
    EXPECT_TRUE(rig.monitor.previousMemorySnapshot());

    // A failed sample: target 0, decays at the falling rate, and leaves no previous sample.
    rig.memory.reading = platform::MemoryReading{};
    const double before = rig.monitor.ringProgress.get();
    rig.pass();
    EXPECT_TRUE(rig.monitor.memory.get().isEmpty());
    EXPECT_DOUBLE_EQ(rig.monitor.ringProgress.get(), before * 0.85);
    // This pass again reads an empty sample, and the failed sample before it does not count as a
    // previous one.
    rig.pass();
    EXPECT_FALSE(rig.monitor.previousMemorySnapshot());
}

// The run queue competes for the processors that are online, not for those switched off.
TEST(SystemMonitor, LoadIsMeasuredAgainstOnlineProcessors) {
    Rig rig;
    rig.cpu.processors = 8;
    rig.cpu.queue = {platform::CpuTicks{}};
    // The reader is running while it reads, so 4 running means 3 other tasks.
    rig.cpu.running = 4; // three besides the reader
    rig.pass();
    // Three tasks on 8 online processors is under one per processor, which scores nothing.
    const double allOnline = rig.monitor.ringTarget();
    rig.cpu.online = 2;
    // No new pass is run, so this target rises only because the online count is read again when
    // ringTarget() is called.
    const double twoOnline = rig.monitor.ringTarget();
    EXPECT_GT(twoOnline, allOnline);
    // 3 tasks on 2 processors is 1.5 per processor, which scores 0.5.
    EXPECT_DOUBLE_EQ(monitor::loadScore(3.0, 2), 0.5);
}

namespace {

// VELMO_FIXTURES names the fixture folder, and tree is a path inside it, such as "memory/desktop".
std::string fixture(const std::string& tree) {
    return std::string(VELMO_FIXTURES) + "/" + tree;
}

// A monitor over the given memory and processor sources; everything else is calm and empty.
struct SourcesRig {
    runtime::ManualScheduler sched;
    runtime::MemoryDefaults defaults;
    runtime::Published<std::int64_t> idleThreshold{sched, 60};
    platform::FakeThermalSource thermal;
    platform::FakeProcessSource processes;
    platform::FakeRunningAppRegistry apps{sched};
    platform::FakeInstalledApps installed;
    monitor::IdleAppTracker idle{sched, apps, defaults};
    // Built in the constructor's initializer list because its memory and processor sources come
    // from the caller.
    SystemMonitor monitor;

    // The caller's sources must outlive the rig, since the monitor keeps references to them.
    SourcesRig(platform::MemorySource& memory, platform::CpuSource& cpu)
        : monitor(sched, monitor::MonitorSources{memory, cpu, thermal, processes, apps, installed},
                  idle, idleThreshold, "/home/ann") {}
};

} // namespace

// Sixteen tasks wait on a slow network mount in uninterruptible sleep; only the reader runs. The
// kernel's load average counts the sleepers and reads 16 on four processors, yet the processors
// have nothing to do.
TEST(SystemMonitor, TasksInUninterruptibleSleepLeaveTheRingCalm) {
    platform::ProcMemorySource memory(platform::SysRoot{fixture("memory/desktop")});
    // The stalled-mount fixture holds a high load average while only the reader is running.
    platform::ProcCpuSource cpu(platform::SysRoot{fixture("cpu/stalled-mount")}, 4);
    SourcesRig rig(memory, cpu);
    ASSERT_EQ(cpu.onlineProcessorCount(), 4);
    for (int pass = 0; pass < 3; ++pass) {
        rig.monitor.refresh();
        // The target stays at the calm base on every pass, so the kernel's load average of 16
        // never becomes the run queue.
        EXPECT_NEAR(rig.monitor.ringTarget(), 0.05, 1e-9) << "pass " << pass;
        EXPECT_NEAR(rig.monitor.ringProgress.get(), 0.05, 1e-9) << "pass " << pass;
        // The run queue comes from running tasks minus the reader, which is 0 here, not from the
        // load average that counts the sleepers.
        EXPECT_EQ(rig.monitor.cpu.get().runQueue, 0.0) << "pass " << pass;
        // 15 s apart, as at rest, so each pass also advances the run-queue average.
        rig.sched.advance(15s);
    }
}

// No swap and 2 % of memory available: nothing is left to reclaim, so there are no stalls yet
// and pressure stall information stays calm until the OOM killer acts.
TEST(SystemMonitor, NothingLeftToReclaimWarmsTheRingBeforeAnyStall) {
    // The fixture has calm stall figures but little memory available and no swap.
    platform::ProcMemorySource memory(platform::SysRoot{fixture("memory/psi-calm-low-available")});
    platform::FakeCpuSource cpu;
    SourcesRig rig(memory, cpu);
    rig.monitor.refresh();
    // Low available memory with no swap sets the warning level by itself.
    EXPECT_EQ(rig.monitor.memory.get().pressureLevel, monitor::MemoryPressureLevel::warning);
    // As the first pass, it takes warning's 0.55 target directly, which opens the warming band.
    EXPECT_DOUBLE_EQ(rig.monitor.ringProgress.get(), 0.55);
    EXPECT_EQ(monitor::ringStateFor(rig.monitor.ringProgress.get()), monitor::RingState::warming);
}

// A 24 GiB machine with no swap and 4 % available: the level is warning and nothing else
// scores, so the target is the warming band's own threshold. The ring eases up as before and then
// lands there, and the band shows, pass after pass.
TEST(SystemMonitor, WarningAloneReachesWarmingOverSuccessivePasses) {
    Rig rig;
    rig.pass();
    // The calm first pass fixes the starting point at 0.05 before the low-memory reading arrives.
    ASSERT_DOUBLE_EQ(rig.monitor.ringProgress.get(), 0.05);
    platform::MemoryReading low = reading();
    low.memInfo->total = 24ULL << 30;
    // One twenty-fifth of 24 GiB is 4 % available, with no swap configured.
    low.memInfo->available = (24ULL << 30) / 25;
    rig.memory.reading = low;

    double eased = 0.05;
    int passes = 0;
    while (rig.monitor.ringProgress.get() < 0.55 && passes < 20) {
        rig.pass();
        ++passes;
        ASSERT_EQ(rig.monitor.memory.get().pressureLevel, monitor::MemoryPressureLevel::warning);
        ASSERT_DOUBLE_EQ(rig.monitor.ringTarget(), 0.55);
        // Mirrors the rising ease, p + 0.55 × (0.55 − p). From 0.05 this gives 0.325, then
        // 0.44875, with the gap shrinking by 0.45 on each pass.
        eased = eased * 0.45 + 0.55 * 0.55;
        // The landing pass jumps straight to 0.55, off the pure easing curve, so only passes that
        // have not landed are compared.
        if (rig.monitor.ringProgress.get() != 0.55) {
            EXPECT_DOUBLE_EQ(rig.monitor.ringProgress.get(), eased) << "pass " << passes;
        }
    }
    // The gap goes 0.5, 0.225, 0.101, 0.046, 0.021, 0.009 and so on. It falls within the landing
    // step in a handful of passes.
    EXPECT_LE(passes, 8) << "lands within a few passes";
    // Stays exactly on 0.55 and in the warming band pass after pass, so the ring does not flicker
    // back to healthy.
    for (int pass = 0; pass < 5; ++pass) {
        EXPECT_EQ(rig.monitor.ringProgress.get(), 0.55) << "pass " << passes + pass;
        EXPECT_EQ(monitor::ringStateFor(rig.monitor.ringProgress.get()),
                  monitor::RingState::warming);
        rig.pass();
    }
}

TEST(SystemMonitor, PublishesInOrderRingProgressLast) {
    Rig rig;
    std::vector<std::string> log;
    double ringSeenByMemoryObserver = -1;
    runtime::SubscriptionBag bag;
    // Builds an observer that logs only its field's name; it ignores the published value.
    const auto note = [&log](const char* name) {
        return [&log, name](const auto&) { log.emplace_back(name); };
    };
    bag += rig.monitor.memory.subscribe([&](const monitor::MemorySnapshot&) {
        log.emplace_back("memory");
        // Records the ring value that the memory observer sees when its notice is delivered.
        ringSeenByMemoryObserver = rig.monitor.ringProgress.get();
    });
    bag += rig.monitor.cpu.subscribe(note("cpu"));
    bag += rig.monitor.thermal.subscribe(note("thermal"));
    bag += rig.monitor.topMemoryHogs.subscribe(note("topMemoryHogs"));
    bag += rig.monitor.topCPUHogs.subscribe(note("topCPUHogs"));
    bag += rig.monitor.idleApps.subscribe(note("idleApps"));
    bag += rig.monitor.orphanHelpers.subscribe(note("orphanHelpers"));
    bag += rig.monitor.leakyApps.subscribe(note("leakyApps"));
    bag += rig.monitor.lastUpdate.subscribe(note("lastUpdate"));
    bag += rig.monitor.ringProgress.subscribe(note("ringProgress"));
    // The first pass and its deliveries are run and then cleared, so the log shows only the second
    // pass.
    rig.pass();
    rig.sched.runPending();
    log.clear();

    rig.memory.reading = reading(12);
    rig.monitor.refresh();
    // refresh() assigns the fields but delivers nothing; the notices wait for runPending.
    EXPECT_TRUE(log.empty()) << "observers hear of a pass on a later pass of the loop";
    rig.sched.runPending();
    EXPECT_EQ(log, (std::vector<std::string>{"memory", "cpu", "thermal", "topMemoryHogs",
                                             "topCPUHogs", "idleApps", "orphanHelpers", "leakyApps",
                                             "lastUpdate", "ringProgress"}));
    // Delivered later, the memory observer reads the new ring value...
    EXPECT_DOUBLE_EQ(ringSeenByMemoryObserver, rig.monitor.ringProgress.get());
    // ...while at the moment memory was assigned the ring still held the previous pass's value.
    ASSERT_EQ(rig.thermal.seen.size(), 2u);
    // seen[1] comes from the second pass. Memory already holds the critical level, but
    // ringProgress still holds the first pass's 0.05.
    EXPECT_EQ(rig.thermal.seen[1].first, monitor::MemoryPressureLevel::critical);
    EXPECT_DOUBLE_EQ(rig.thermal.seen[1].second, 0.05);
}

TEST(SystemMonitor, TimerFollowsTheCadenceOnlyWhenRestarted) {
    Rig rig;
    // A new monitor starts at the idle cadence, whose interval is 15 s.
    EXPECT_EQ(rig.monitor.cadence(), MonitorCadence::idle);
    rig.monitor.startTimer();
    // 1 ms short of the first 15 s tick, so nothing has been read yet.
    rig.sched.advance(14999ms);
    EXPECT_EQ(rig.memory.reads, 0);
    rig.sched.advance(1ms);
    EXPECT_EQ(rig.memory.reads, 1);
    rig.sched.advance(30s);
    // Two more 15 s ticks bring the reads to 3 at 45 s.
    EXPECT_EQ(rig.memory.reads, 3);

    // A new cadence alone leaves the old interval running.
    rig.monitor.setCadence(MonitorCadence::active);
    rig.sched.advance(14s);
    EXPECT_EQ(rig.memory.reads, 3);
    rig.sched.advance(1s);
    EXPECT_EQ(rig.memory.reads, 4);

    // Restarting picks up the active cadence's 2 s interval. Five more ticks over the next 10 s
    // bring the reads to 10.
    rig.monitor.startTimer();
    rig.sched.advance(1999ms);
    EXPECT_EQ(rig.memory.reads, 4);
    rig.sched.advance(1ms);
    EXPECT_EQ(rig.memory.reads, 5);
    rig.sched.advance(10s);
    EXPECT_EQ(rig.memory.reads, 10);

    rig.monitor.setCadence(MonitorCadence::idle);
    rig.monitor.startTimer();
    rig.sched.advance(15s);
    EXPECT_EQ(rig.memory.reads, 11);

    // After stopTimer, nothing reads again even an hour later.
    rig.monitor.stopTimer();
    EXPECT_FALSE(rig.monitor.timerRunning());
    rig.sched.advance(1h);
    EXPECT_EQ(rig.memory.reads, 11);
}

TEST(SystemMonitor, TopHogsByStableSort) {
    Rig rig;
    // Pids list in map order: 1..7. Resident pages: 3 and 5 tie at the top.
    const std::pair<int, std::uint64_t> table[] = {{1, 10}, {2, 20}, {3, 90}, {4, 30},
                                                   {5, 90}, {6, 5},  {7, 40}};
    for (const auto& [pid, pages] : table) {
        rig.processes.processes[pid].stat = stat(pid, pages, 100);
    }
    rig.pass();
    std::vector<int> memoryOrder;
    for (const auto& p : rig.monitor.topMemoryHogs.get()) {
        memoryOrder.push_back(p.id);
    }
    // Sorted by resident size, largest first, with the tie kept in pid order: 3 before 5.
    EXPECT_EQ(memoryOrder, (std::vector<int>{3, 5, 7, 4, 2}));
    // First listing: every process at 0 cores, so the processor list keeps the kernel's order.
    ASSERT_EQ(rig.monitor.topCPUHogs.get().size(), 5u);
    // Every share is 0 on the first listing, so a stable sort leaves pid 1 first.
    EXPECT_EQ(rig.monitor.topCPUHogs.get()[0].id, 1);

    // 150 ticks as 1.5 s over the 2 s pass gives 0.75 of a core. Pid 2's 50 ticks give 0.25.
    rig.processes.processes[6].stat.userTicks += 150; // 1.5 s over 2 s
    rig.processes.processes[2].stat.userTicks += 50;
    rig.pass();
    EXPECT_EQ(rig.monitor.topCPUHogs.get()[0].id, 6);
    EXPECT_DOUBLE_EQ(rig.monitor.topCPUHogs.get()[0].cpuFraction, 0.75);
    EXPECT_EQ(rig.monitor.topCPUHogs.get()[1].id, 2);

    // After the process table empties, both lists shrink to the one remaining process; no earlier
    // entries are kept.
    rig.processes.processes.clear();
    rig.processes.processes[9].stat = stat(9, 1);
    rig.pass();
    EXPECT_EQ(rig.monitor.topMemoryHogs.get().size(), 1u);
    EXPECT_EQ(rig.monitor.topCPUHogs.get().size(), 1u);
}

// Readers of each process's share (the startup scan) get the whole last pass, not its top five.
TEST(SystemMonitor, KeepsEveryProcessOfTheLastPass) {
    Rig rig;
    EXPECT_TRUE(rig.monitor.lastProcesses().empty());
    for (int pid = 1; pid <= 8; ++pid) {
        rig.processes.processes[pid].stat = stat(pid, 10, 100);
    }
    rig.pass();
    // 100 ticks as 1 s over the 2 s pass gives 0.5.
    rig.processes.processes[8].stat.userTicks += 100; // 1 s over 2 s
    // With pid 1 gone, the list holds pids 2 to 8 in order.
    rig.processes.processes.erase(1);
    rig.pass();
    const auto& last = rig.monitor.lastProcesses();
    ASSERT_EQ(last.size(), 7u);
    EXPECT_EQ(last.front().id, 2);
    EXPECT_EQ(last.back().id, 8);
    EXPECT_DOUBLE_EQ(last.back().cpuFraction, 0.5);
}

TEST(SystemMonitor, IdleListUsesTheSettingsThresholdAndSeedsAfterTheFirstListing) {
    Rig rig;
    platform::RunningApp a;
    a.pid = 40;
    a.bundleIdentifier = "org.example.Editor";
    // The app was launched 45 minutes ago, but the first pass counts a running app as just used.
    a.launchDate = rig.sched.wallNow() - 45min;
    // Known only once the process list has run, as with the real registry.
    rig.apps.apps = {a};
    // The threshold drops to 30 minutes before any pass runs, and each refresh reads it again.
    rig.idleThreshold.set(30);
    rig.pass();
    EXPECT_TRUE(rig.monitor.idleApps.get().empty()) << "running at the first pass: just used";
    // The first listing seeds the app's activation time, and later passes measure idle time from
    // it.
    EXPECT_EQ(rig.idle.activationMap().count("org.example.Editor"), 1u);
    // 29 minutes and 2 s after seeding, which is under the 30-minute threshold.
    rig.sched.advance(29min);
    rig.monitor.refresh();
    EXPECT_TRUE(rig.monitor.idleApps.get().empty());
    // Past 31 minutes, the app crosses the threshold and is listed.
    rig.sched.advance(2min);
    rig.monitor.refresh();
    ASSERT_EQ(rig.monitor.idleApps.get().size(), 1u);
    EXPECT_EQ(rig.monitor.idleApps.get()[0].bundleIdentifier, "org.example.Editor");
    // Raising the threshold to 60 minutes clears the list on the next refresh, with no new pass of
    // time.
    rig.idleThreshold.set(60);
    rig.monitor.refresh();
    EXPECT_TRUE(rig.monitor.idleApps.get().empty());
}

namespace {

// A machine made of files: every input of a pass read from a folder of our own.
struct FixtureMachine {
    // root is declared first and destroyed last, so the files outlive every reader built over
    // them.
    test::TempDir root;
    runtime::ManualScheduler sched;
    runtime::MemoryDefaults defaults;
    runtime::Published<std::int64_t> idleThreshold{sched, 60};
    // Held by pointer because each reader needs root's path, and that path exists only once the
    // constructor body has written the files. Declaration order also destroys the monitor before
    // the sources it references.
    std::unique_ptr<platform::ProcMemorySource> memory;
    std::unique_ptr<platform::ProcCpuSource> cpu;
    std::unique_ptr<platform::SysThermalSource> thermal;
    std::unique_ptr<platform::ProcProcessSource> processes;
    std::unique_ptr<platform::DesktopCatalogue> catalogue;
    std::unique_ptr<platform::LinuxRunningAppRegistry> apps;
    std::unique_ptr<platform::DesktopInstalledApps> installed;
    std::unique_ptr<monitor::IdleAppTracker> idle;
    std::unique_ptr<SystemMonitor> monitor;
    // Busy ticks for the next /proc/stat. writeCpu raises the count on each call, so every pass
    // sees a delta.
    std::uint64_t cpuTicks = 1000;

    FixtureMachine() {
        root.write("proc/meminfo", "MemTotal:       16303428 kB\n"
                                   "MemFree:         2345678 kB\n"
                                   "MemAvailable:    9876543 kB\n"
                                   "Active:          5242880 kB\n"
                                   "Inactive:        4194304 kB\n"
                                   "SwapTotal:       8388604 kB\n"
                                   "SwapFree:        8388604 kB\n");
        // Paging counters that never change between passes, so they add no paging rate.
        root.write("proc/vmstat", "nr_vmscan_write 5000\npswpin 120\npswpout 800\n"
                                  "pgmajfault 1412\n");
        root.write("proc/swaps", "Filename\tType\tSize\tUsed\tPriority\n"
                                 "/dev/sda2\tpartition\t8388604\t0\t-2\n");
        // The proc tree holds a single process, pid 100 named editor, so the memory hog list has
        // one entry.
        root.write("proc/100/stat", "100 (editor) S 1 100 100 0 -1 4194304 0 0 0 0 12 3 0 0 20 0 "
                                    "1 0 500 100000000 2500 18446744073709551615 0 0 0 0 0 0 0 "
                                    "0 0 0 0 0 17 0 0 0 0 0 0\n");
        // Gives the thermal source a sys/class folder with nothing in it, so no thermal zone
        // scores.
        root.write("sys/class/.keep", "");
        // Pressure and processor files are written before any source is built, so even a first
        // read finds them.
        setPressure("0.00", "0.00");
        writeCpu();
        const platform::SysRoot sys{root.path()};
        memory = std::make_unique<platform::ProcMemorySource>(sys);
        cpu = std::make_unique<platform::ProcCpuSource>(sys, 8);
        thermal = std::make_unique<platform::SysThermalSource>(sys);
        processes = std::make_unique<platform::ProcProcessSource>(sys);
        catalogue = std::make_unique<platform::DesktopCatalogue>(
            std::vector<std::string>{root.file("share")}, std::vector<std::string>{});
        apps = std::make_unique<platform::LinuxRunningAppRegistry>(sched, *processes, *catalogue,
                                                                   nullptr, 0);
        installed = std::make_unique<platform::DesktopInstalledApps>(*catalogue);
        idle = std::make_unique<monitor::IdleAppTracker>(sched, *apps, defaults);
        monitor = std::make_unique<SystemMonitor>(
            sched, monitor::MonitorSources{*memory, *cpu, *thermal, *processes, *apps, *installed},
            *idle, idleThreshold, root.file("home"));
    }
    // Writes both the "some" and "full" lines, with the given 10-second averages and the longer
    // ones at zero.
    void setPressure(const char* some, const char* full) {
        root.write("proc/pressure/memory",
                   std::string("some avg10=") + some + " avg60=0.00 avg300=0.00 total=1\n" +
                       "full avg10=" + full + " avg60=0.00 avg300=0.00 total=1\n");
    }
    // A quiet processor: 1 busy tick in 100.
    void writeCpu() {
        // Idle ticks are 99 times the busy ticks. Each pass therefore adds 10 busy against 990
        // idle, which is 1 % use. procs_running 2 is the reader and one other task.
        root.write("proc/stat", "cpu  " + std::to_string(cpuTicks) + " 0 0 " +
                                    std::to_string(cpuTicks * 99) +
                                    " 0 0 0 0 0 0\n"
                                    "btime 1700000000\n"
                                    "procs_running 2\n");
        cpuTicks += 10;
    }
    // The processor file is rewritten before the 15 s advance, so each refresh sees fresh ticks
    // over a real interval.
    void pass() {
        writeCpu();
        sched.advance(15s);
        monitor->refresh();
    }
};

} // namespace

TEST(SystemMonitor, FixtureMachineCalmThenCriticalPressure) {
    FixtureMachine m;
    for (int i = 0; i < 3; ++i) {
        m.pass();
        EXPECT_DOUBLE_EQ(m.monitor->ringProgress.get(), 0.05) << "calm pass " << i;
    }
    EXPECT_EQ(m.monitor->topMemoryHogs.get().size(), 1u);
    // MemTotal is given in kB and published in bytes, 16303428 × 1024.
    EXPECT_EQ(m.monitor->memory.get().totalBytes, 16303428ULL * 1024);

    // With full avg10 at 12, the pressure level becomes critical and the target 0.85.
    m.setPressure("25.00", "12.00");
    m.pass();
    EXPECT_EQ(m.monitor->memory.get().pressureLevel, monitor::MemoryPressureLevel::critical);
    // The first critical pass eases from 0.05 to 0.05 + 0.55 × 0.8 = 0.49, still short of warming.
    EXPECT_LT(m.monitor->ringProgress.get(), 0.55);
    m.pass();
    // The second pass reaches 0.49 + 0.55 × 0.36 = 0.688, which is inside warming but short of
    // critical at 0.8.
    EXPECT_GT(m.monitor->ringProgress.get(), 0.55) << "past warming by the second critical pass";
    EXPECT_EQ(monitor::ringStateFor(m.monitor->ringProgress.get()), monitor::RingState::warming);
}

TEST(SystemMonitor, LeakGrowthAndOrphanListsFollowThePasses) {
    Rig rig;
    // An editor that keeps growing: 3 GiB, then 4 GiB, then 6 GiB (pages of 4 KiB).
    platform::RunningApp editor;
    editor.pid = 10;
    editor.bundleIdentifier = "org.example.Editor";
    editor.desktopFilePath = "/usr/share/applications/org.example.Editor.desktop";
    rig.apps.apps = {editor};
    // 3 × 2^18 pages of 4 KiB is 3 GiB; 4 × 2^18 and 6 × 2^18 pages later give 4 and 6 GiB.
    rig.processes.processes[10].stat = stat(10, 3ULL << 18);
    rig.processes.processes[10].executablePath = "/usr/bin/editor";
    // A helper of an application installed under /opt that is no longer running.
    rig.installed.byFolder["/opt/Sync/"] = {"com.example.Sync", "Sync"};
    rig.processes.processes[20].stat = stat(20, 100);
    rig.processes.processes[20].executablePath = "/opt/Sync/bin/sync-agent";
    rig.processes.processes[21].stat = stat(21, 100);
    rig.processes.processes[21].executablePath = "/usr/lib/sync/agent";

    rig.pass();
    // One pass has shown no growth yet, so the editor is not listed as leaking.
    EXPECT_TRUE(rig.monitor.leakyApps.get().empty());
    ASSERT_EQ(rig.monitor.orphanHelpers.get().size(), 1u);
    EXPECT_EQ(rig.monitor.orphanHelpers.get()[0].pid, 20);
    EXPECT_EQ(rig.monitor.orphanHelpers.get()[0].parentAppName, "Sync");

    rig.processes.processes[10].stat.residentPages = 4ULL << 18;
    rig.pass();
    // After growing from 3 to 4 GiB, the editor is listed with its current size.
    ASSERT_EQ(rig.monitor.leakyApps.get().size(), 1u);
    EXPECT_EQ(rig.monitor.leakyApps.get()[0].residentBytes, 4ULL << 30);
    // bundleURL carries the running app's desktopFilePath.
    EXPECT_EQ(rig.monitor.leakyApps.get()[0].bundleURL, editor.desktopFilePath);

    // Once Sync runs again its helper is no orphan.
    platform::RunningApp sync;
    sync.pid = 30;
    sync.bundleIdentifier = "com.example.Sync";
    // Once pid 30 is running under Sync's bundle identifier, pid 20 has a running parent app.
    rig.apps.apps.push_back(sync);
    rig.processes.processes[10].stat.residentPages = 6ULL << 18;
    rig.pass();
    EXPECT_TRUE(rig.monitor.orphanHelpers.get().empty());
    // The editor stays listed and reports its latest size, 6 GiB.
    EXPECT_EQ(rig.monitor.leakyApps.get()[0].residentBytes, 6ULL << 30);
}
