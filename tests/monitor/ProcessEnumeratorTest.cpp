#include "monitor/ProcessEnumerator.h"
#include "platform/fake/FakeRunningAppRegistry.h"
#include "platform/fake/FakeSources.h"
#include "platform/linux/ProcProcessSource.h"
#include "runtime/ManualScheduler.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <vector>

using namespace velmo;
using namespace std::chrono_literals;
using monitor::ProcessEnumerator;
using monitor::ProcessSnapshot;
using platform::ProcStat;

namespace {

const ProcessSnapshot* find(const std::vector<ProcessSnapshot>& list, int pid) {
    const auto it =
        std::find_if(list.begin(), list.end(), [pid](const auto& p) { return p.id == pid; });
    return it == list.end() ? nullptr : &*it;
}

ProcStat stat(int pid, std::string name, std::uint64_t cpuTicks, std::uint64_t start) {
    ProcStat s;
    s.pid = pid;
    s.parentPid = 1;
    s.name = std::move(name);
    s.userTicks = cpuTicks;
    s.startTicks = start;
    s.residentPages = 256;
    return s;
}

struct Rig {
    runtime::ManualScheduler sched;
    platform::FakeProcessSource source;
    platform::FakeRunningAppRegistry registry{sched};
    ProcessEnumerator enumerator{source, registry, sched, 8};

    Rig() { sched.setWallNow(runtime::WallTime(std::chrono::seconds(source.boot + 10'000))); }
};

} // namespace

TEST(ProcessEnumerator, FixtureProcTree) {
    runtime::ManualScheduler sched;
    platform::ProcProcessSource source(
        platform::SysRoot{std::string(VELMO_FIXTURES) + "/proc-tree"});
    platform::FakeRunningAppRegistry registry(sched);
    const long hz = source.ticksPerSecond();
    sched.setWallNow(runtime::WallTime(std::chrono::seconds(1700000000 + 2000)));
    ProcessEnumerator enumerator(source, registry, sched, 4);

    const auto list = enumerator.snapshot();
    std::vector<int> pids;
    for (const auto& p : list) {
        pids.push_back(p.id);
    }
    std::sort(pids.begin(), pids.end()); // a fixture folder lists in no particular order
    // Kernel threads, truncated stats and processes gone mid-read are left out.
    EXPECT_EQ(pids, (std::vector<int>{1, 77, 99, 200}));

    const auto* firefox = find(list, 77);
    ASSERT_TRUE(firefox);
    EXPECT_EQ(firefox->name, "Web Content) (x");
    EXPECT_EQ(firefox->executablePath, "/usr/lib/firefox-esr/firefox-esr");
    EXPECT_EQ(firefox->residentBytes, 25600u * static_cast<std::uint64_t>(source.pageSize()));
    EXPECT_EQ(firefox->parentPID, 1);
    EXPECT_DOUBLE_EQ(firefox->uptime, 2000.0 - 50000.0 / static_cast<double>(hz));
    EXPECT_EQ(firefox->cpuFraction, 0);
    EXPECT_FALSE(firefox->bundleIdentifier);

    EXPECT_EQ(find(list, 99)->name, "two\nlines");
    // A name cut at 15 bytes takes the executable's whole name; the deleted mark is dropped.
    const auto* calendar = find(list, 200);
    EXPECT_EQ(calendar->name, "gnome-shell-calendar-server");
    EXPECT_EQ(calendar->displayName, "gnome-shell-calendar-server");
    EXPECT_EQ(calendar->executablePath, "/usr/libexec/gnome-shell-calendar-server");
    auto alive = registry.lastAlive;
    std::sort(alive.begin(), alive.end());
    EXPECT_EQ(alive, pids);
}

// The kernel cuts names at 15 bytes; the executable's name is whole.
TEST(ProcessEnumerator, FullNameFromTheExecutable) {
    EXPECT_EQ(
        ProcessEnumerator::fullName("gnome-shell-cal", "/usr/bin/gnome-shell-calendar-server"),
        "gnome-shell-calendar-server");
    EXPECT_EQ(ProcessEnumerator::fullName("gnome-shell-cal", "/usr/bin/other"), "gnome-shell-cal");
    EXPECT_EQ(ProcessEnumerator::fullName("short", "/usr/bin/shorter"), "short");
}

TEST(ProcessEnumerator, ProcessorUseAcrossPasses) {
    Rig rig;
    auto& procs = rig.source.processes;
    procs[10] = {stat(10, "worker", 1000, 500), "/usr/bin/worker", {}};
    procs[11] = {stat(11, "spinner", 1000, 500), "/usr/bin/spinner", {}};
    procs[12] = {stat(12, "reused", 90'000, 500), "/usr/bin/reused", {}};

    for (const auto& p : rig.enumerator.snapshot()) {
        EXPECT_EQ(p.cpuFraction, 0) << p.name;
    }
    rig.sched.advance(2s);
    procs[10].stat.userTicks += 50;   // 0.5 s in 2 s
    procs[11].stat.userTicks += 3000; // 30 s in 2 s on 8 processors: capped
    // A new process under the same pid, with less time than the old one had.
    procs[12] = {stat(12, "reused", 10, 700), "/usr/bin/reused", {}};
    procs[13] = {stat(13, "newcomer", 5000, 800), "/usr/bin/newcomer", {}};
    const auto list = rig.enumerator.snapshot();
    EXPECT_DOUBLE_EQ(find(list, 10)->cpuFraction, 0.25);
    EXPECT_DOUBLE_EQ(find(list, 11)->cpuFraction, 8.0);
    EXPECT_EQ(find(list, 12)->cpuFraction, 0);
    EXPECT_EQ(find(list, 13)->cpuFraction, 0);
}

// A listing a few milliseconds after the last one (a refresh on demand) must not turn one 10 ms
// tick into two busy cores.
TEST(ProcessEnumerator, ShortIntervalsKeepTheLastShare) {
    Rig rig;
    auto& procs = rig.source.processes;
    procs[20] = {stat(20, "worker", 1000, 500), "/usr/bin/worker", {}};
    rig.enumerator.snapshot();
    rig.sched.advance(2s);
    procs[20].stat.userTicks += 50; // 0.25 of a core
    EXPECT_DOUBLE_EQ(find(rig.enumerator.snapshot(), 20)->cpuFraction, 0.25);

    rig.sched.advance(5ms);
    procs[20].stat.userTicks += 1; // one tick in 5 ms
    procs[21] = {stat(21, "newcomer", 5000, 900), "/usr/bin/newcomer", {}};
    auto list = rig.enumerator.snapshot();
    EXPECT_DOUBLE_EQ(find(list, 20)->cpuFraction, 0.25);
    EXPECT_EQ(find(list, 21)->cpuFraction, 0);

    // The next share is measured from the baseline the short listing left alone.
    rig.sched.advance(1995ms);
    procs[20].stat.userTicks += 99;  // 100 ticks in the 2 s since the baseline
    procs[21].stat.userTicks += 100; // 1 s since its first sighting 1.995 s ago
    list = rig.enumerator.snapshot();
    EXPECT_DOUBLE_EQ(find(list, 20)->cpuFraction, 0.5);
    EXPECT_NEAR(find(list, 21)->cpuFraction, 1.0 / 1.995, 1e-9);
}

TEST(ProcessEnumerator, NamesAppsAndExec) {
    Rig rig;
    auto& procs = rig.source.processes;
    procs[20] = {stat(20, "sh", 0, 100), "/usr/bin/dash", {}};
    procs[21] = {stat(21, "\xff\xfe", 0, 100), std::nullopt, {}};
    procs[22] = {stat(22, "", 0, 100), "/opt/app/app", {}};
    procs[23] = {stat(23, "future", 0, 100'000'000), "/usr/bin/future", {}};
    platform::RunningApp app;
    app.pid = 22;
    app.bundleIdentifier = "org.example.App";
    app.localizedName = "Example";
    app.activationPolicy = platform::ActivationPolicy::regular;
    app.icon = "org.example.App";
    rig.registry.apps = {app};

    auto list = rig.enumerator.snapshot();
    EXPECT_EQ(find(list, 21)->name, "pid 21"); // undecodable, no app
    EXPECT_EQ(find(list, 21)->displayName, "");
    const auto* withApp = find(list, 22);
    EXPECT_EQ(withApp->name, "Example");
    EXPECT_EQ(withApp->displayName, "Example");
    EXPECT_EQ(withApp->bundleIdentifier, "org.example.App");
    EXPECT_EQ(withApp->activationPolicy, platform::ActivationPolicy::regular);
    EXPECT_EQ(withApp->appIcon, "org.example.App");
    EXPECT_EQ(find(list, 23)->uptime, 0); // started "after" now: clock change
    EXPECT_GT(find(list, 20)->uptime, 0);
    ASSERT_EQ(rig.registry.notes.size(), 4u);
    EXPECT_EQ(rig.registry.notes[0].executablePath, "/usr/bin/dash");

    // Steady passes read each executable once; an exec (new name, same pid and start) re-reads it.
    const int reads = rig.source.exeReads;
    rig.enumerator.snapshot();
    EXPECT_EQ(rig.source.exeReads, reads);
    procs[20].stat.name = "python3";
    procs[20].executablePath = "/usr/bin/python3.11";
    list = rig.enumerator.snapshot();
    EXPECT_EQ(find(list, 20)->name, "python3");
    EXPECT_EQ(find(list, 20)->executablePath, "/usr/bin/python3.11");
    EXPECT_EQ(rig.source.exeReads, reads + 1);
    EXPECT_EQ(rig.registry.notes.back().name, "python3");

    // Gone processes leave the table and the registry is told who is alive.
    procs.erase(21);
    rig.enumerator.snapshot();
    EXPECT_EQ(rig.registry.lastAlive, (std::vector<int>{20, 22, 23}));
}

namespace {
// Near enough to this process's start: static objects are made right after the exec.
const auto programStarted = std::chrono::system_clock::now();

// Resident bytes from /proc/self/statm, read without allocating.
double residentNow() {
    char buf[128] = {};
    const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    const auto n = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    unsigned long long size = 0;
    unsigned long long resident = 0;
    if (n <= 0 || std::sscanf(buf, "%llu %llu", &size, &resident) != 2) {
        return -1;
    }
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE));
}

// Held resident through the readings, so that the process is large next to the slack below.
constexpr std::size_t kBallast = 64u << 20;

// How far two readings of this process's resident size may lie apart at one size. The kernel
// counts resident pages in three counters (file, anonymous, shared memory), each with a share per
// processor that joins the total only once it reaches a batch of max(32, 2 × online processors)
// pages; /proc/<pid>/stat reads the totals alone (statm too, on older kernels), so each reading
// may be short or over by up to a batch per counter and processor. A fresh process, whose start
// left its shares unjoined, read up to 118 pages under the statm readings around it on a busy
// machine with 8 processors, where a reading may miss up to 768.
// That bound grows with the square of the processors (some 200 MB on 64), past the size of the
// process itself, where a size read at a wrong scale would pass. It takes every processor to
// hold a nearly full batch in every counter, which a test process that has run for a moment on a
// few of them comes nowhere near, so it is capped: at 32 MiB, reached from 27 processors on. The
// ballast keeps the process over 64 MiB, so a size read at a wrong scale misses by more than the
// cap: pages counted as kilobytes by three quarters of it, kilobytes as pages by three times it.
double residentSlack() {
    constexpr double kCeiling = 32.0 * 1024 * 1024;
    const long processors = std::max(1L, ::sysconf(_SC_NPROCESSORS_ONLN));
    const long batch = std::max(32L, 2 * processors);
    const long counters = 3;
    const long readings = 2;
    return std::min(kCeiling, static_cast<double>(readings * counters * processors * batch) *
                                  static_cast<double>(::sysconf(_SC_PAGESIZE)));
}
} // namespace

TEST(ProcessEnumerator, FindsItselfInTheRealProc) {
    const std::vector<char> ballast(kBallast, 1); // every page written, so resident
    runtime::ManualScheduler sched;
    const auto now = std::chrono::system_clock::now();
    sched.setWallNow(now);
    platform::ProcProcessSource source(platform::SysRoot{});
    platform::FakeRunningAppRegistry registry(sched);
    ProcessEnumerator enumerator(source, registry, sched, 8);
    enumerator.snapshot();
    // The pass frees and touches pages: its reading lies between the sizes before and after it,
    // as far as the kernel's counters tell them.
    const double before = residentNow();
    const auto list = enumerator.snapshot();
    const double after = residentNow();
    const auto* self = find(list, ::getpid());
    ASSERT_TRUE(self);
    const auto resident = static_cast<double>(self->residentBytes);
    EXPECT_GE(resident, std::min(before, after) - residentSlack());
    EXPECT_LE(resident, std::max(before, after) + residentSlack());
    EXPECT_GT(resident, static_cast<double>(ballast.size()));
    // Started before this program's static objects were made, and not long before: the boot
    // time the start is counted from is kept in whole seconds.
    const double sinceStart = std::chrono::duration<double>(now - programStarted).count();
    EXPECT_GE(self->uptime, sinceStart - 0.01);
    EXPECT_LE(self->uptime, sinceStart + 10);
    EXPECT_EQ(self->name, "monitor_tests");
    char exe[4096] = {};
    ASSERT_GT(::readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    EXPECT_EQ(self->executablePath, std::string(exe));
    EXPECT_EQ(self->parentPID, ::getppid());
    EXPECT_EQ(find(list, 2), nullptr); // kthreadd
}
