/*
 * Tests how process figures reach startup items. readProcessTable reads a fake process table and
 * the units' control-group files, appsAliveIn keeps only registry apps whose pid is alive and
 * whose launch date matches that process, and processStatsByBundleID or unitStats add up resident
 * memory and the monitor's CPU shares per app or unit. The service tests drive the same path
 * through a rig scan, match entries without an app to processes running their program, and check
 * that quit asks the registry and a later rescan sees the result. The constants fix boot time,
 * tick rate and page size so start times and megabytes come out exact.
 */
#include "startup/ProcessStats.h"
#include "startup/EntryPrograms.h"
#include "tests/startup/StartupRig.h"
#include "tests/support/RunningApps.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace velmo::startup::test {
namespace {

namespace fs = std::filesystem;
using velmo::test::runningApp;
using velmo::test::TempDir;

// Boot time in epoch seconds, shared by the fake table and startedAt so a process's start ticks
// map to the same wall time on both sides.
constexpr std::int64_t kBoot = 1'700'000'000;
// 100 ticks a second: startTicks 5,000 is 50 s after boot.
constexpr long kHz = 100;
// 256 × 4096 bytes = 1 MiB, so megabytes × 256 gives resident pages.
constexpr std::uint64_t kPagesPerMB = 256; // 4 KiB pages
// The user whose processes readProcessTable reads.
const auto kUser = static_cast<std::uint32_t>(::geteuid());

platform::FakeProcessSource::Record proc(int pid, double megabytes, std::uint64_t startTicks = 0,
                                         std::uint32_t flags = 0) {
    platform::FakeProcessSource::Record r;
    r.stat.pid = pid;
    // Truncated to whole pages; every figure used here gives an exact page count.
    r.stat.residentPages = static_cast<std::uint64_t>(megabytes * kPagesPerMB);
    r.stat.startTicks = startTicks;
    r.stat.flags = flags;
    return r;
}

// cpuFraction is in cores and items show percent, so 0.5 becomes 50%; id is the identifier the
// monitor last saw for the pid, which may belong to an earlier holder of it.
monitor::ProcessSnapshot share(int pid, double cores, std::optional<std::string> id = {}) {
    monitor::ProcessSnapshot s;
    s.id = pid;
    s.cpuFraction = cores;
    s.bundleIdentifier = std::move(id);
    return s;
}

runtime::WallTime startedAt(std::uint64_t ticks) {
    // ticks × 1000 / kHz milliseconds after boot, multiplied first so integer division stays
    // exact: 1,000 ticks is 10 s after kBoot.
    return runtime::WallTime(std::chrono::seconds(kBoot)) +
           std::chrono::milliseconds(ticks * 1000 / kHz);
}

class ProcessStatsTest : public ::testing::Test {
protected:
    // These must agree with kBoot, kHz and kPagesPerMB, or the conversions above and
    // readProcessTable's would differ.
    ProcessStatsTest() {
        table.boot = kBoot;
        table.ticks = kHz;
        table.page = 4096;
    }
    // cgroups is the control-group root; units names the units whose cgroup.procs are read.
    ProcessReading read(const std::vector<std::string>& units = {}) {
        return readProcessTable(table, cgroups.path(), kUser, units);
    }

    platform::FakeProcessSource table;
    TempDir cgroups;
};

TEST_F(ProcessStatsTest, ThreeProcessesOfOneAppAddUp) {
    table.processes = {{10, proc(10, 100)},
                       {11, proc(11, 50)},
                       {12, proc(12, 25)},
                       {20, proc(20, 7)},
                       {2, proc(2, 0, 0, platform::ProcStat::kernelThreadFlag)}};
    const auto reading = read();
    EXPECT_EQ(reading.processes.size(), 4u) << "kernel threads left out";
    const std::vector<platform::RunningApp> apps = {
        runningApp(10, "org.example.Browser", "Browser"),
        runningApp(11, "org.example.Browser", "Browser"),
        runningApp(12, "org.example.Browser", "Browser"), runningApp(20, "chat", "Chat")};
    const std::vector<monitor::ProcessSnapshot> shares = {share(10, 0.5, "org.example.Browser"),
                                                          share(11, 0.25, "org.example.Browser")};
    // Browser sums pids 10, 11 and 12: 0.5 + 0.25 + 0 cores is 75%, 100 + 50 + 25 is 175 MB; chat
    // has no share, so 0% with its 7 MB.
    const auto stats = processStatsByBundleID(appsAliveIn(apps, reading), reading, shares);
    ASSERT_EQ(stats.size(), 2u);
    // Process 12 is not in the monitor's last pass yet: its share counts as 0.
    EXPECT_EQ(stats.at("org.example.Browser"), (ProcessStats{75.0, 175.0, true}));
    EXPECT_EQ(stats.at("chat"), (ProcessStats{0.0, 7.0, true}));
}

TEST_F(ProcessStatsTest, AReusedPidIsNotTheAppsProcess) {
    table.processes = {{30, proc(30, 64, 5'000)}};
    auto app = runningApp(30, "org.example.Old", "Old");
    app.launchDate = startedAt(1'000); // the registry still remembers the process that ended
    auto same = runningApp(30, "org.example.New", "New");
    // Only the app whose launch date equals the live process's start (5,000 ticks) survives; the
    // other's 1,000 ticks do not match whatever holds pid 30 now.
    same.launchDate = startedAt(5'000);
    const auto reading = read();
    const auto alive = appsAliveIn({app, same}, reading);
    ASSERT_EQ(alive.size(), 1u);
    EXPECT_EQ(alive[0].bundleIdentifier, "org.example.New");

    // The monitor listed the pid under the app that had it before: that share is not this one's.
    const auto stats = processStatsByBundleID(alive, reading, {share(30, 0.9, "org.example.Old")});
    // 64 MB from the live process and 0% CPU, since the 0.9-core share is listed under the other
    // identifier.
    EXPECT_EQ(stats.at("org.example.New"), (ProcessStats{0.0, 64.0, true}));
}

TEST_F(ProcessStatsTest, AnAppWhoseProcessesAreGoneIsNotRunning) {
    table.processes = {{40, proc(40, 10)}};
    const auto reading = read();
    // Pid 41 is not in the table, so the app is dropped and no stats entry is made, not even a
    // zero one.
    const auto alive = appsAliveIn({runningApp(41, "org.example.Gone", "Gone")}, reading);
    EXPECT_TRUE(alive.empty());
    EXPECT_TRUE(processStatsByBundleID(alive, reading, {}).empty());
}

TEST_F(ProcessStatsTest, AUnitsProcessesAreItsControlGroups) {
    table.processes = {{50, proc(50, 30)}, {51, proc(51, 2)}};
    std::filesystem::create_directories(cgroups.file("system.slice/backup.service"));
    // One pid per line; 52 is listed but absent from the table.
    std::ofstream(cgroups.file("system.slice/backup.service/cgroup.procs")) << "50\n52\n";
    std::filesystem::create_directories(cgroups.file("system.slice/idle.service"));
    std::ofstream(cgroups.file("system.slice/idle.service/cgroup.procs")) << "";
    // stopped.service has no folder and ../x names none under the root, so only the two units with
    // files are read.
    const auto reading = read({"backup.service", "idle.service", "stopped.service", "../x"});
    // backup.service counts pid 50 alone: 30 MB, and 0.02 cores is 2%.
    EXPECT_EQ(reading.unitProcesses.size(), 2u);
    // Process 52 ended between the two readings.
    EXPECT_EQ(unitStats("backup.service", reading, {share(50, 0.02)}),
              (ProcessStats{2.0, 30.0, true}));
    // An empty group reads as not running with zeros; a unit with no group gives no stats at all.
    EXPECT_EQ(unitStats("idle.service", reading, {}), (ProcessStats{0.0, 0.0, false}));
    EXPECT_EQ(unitStats("stopped.service", reading, {}), std::nullopt);
}

// Through the service: what the registry, the reading and the monitor say ends in the item.
TEST(ServiceStatistics, ItemsTakeTheirAppsAndUnitsFigures) {
    TempDir root;
    StartupRig rig(StartupRig::linuxSources(root));
    const auto write = [](const std::string& path, const std::string& bytes) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path) << bytes;
    };
    write(rig.sources.folders[0].path + "/chat.desktop", desktopEntry("Chat", "/usr/bin/chat"));
    write(rig.sources.folders[0].path + "/quiet.desktop", desktopEntry("Quiet", "/usr/bin/q"));
    // folders[2] holds units; the control group written under root/cgroup ties pid 70 to
    // sync.service.
    write(rig.sources.folders[2].path + "/sync.service", unitFile("Sync", "/usr/bin/syncd"));
    write(root.file("cgroup/system.slice/sync.service/cgroup.procs"), "70\n");
    rig.processes.processes = {{60, proc(60, 300)}, {61, proc(61, 200)}, {70, proc(70, 1)}};
    rig.registry.apps = {runningApp(60, "chat", "Chat"), runningApp(61, "chat", "Chat"),
                         runningApp(62, "quiet", "Quiet")};
    // Pid 70's share carries no identifier yet counts for the unit through its control group: 0.2
    // cores is 20%.
    rig.shares = {share(60, 0.01, "chat"), share(70, 0.2)};
    rig.scan();

    const auto& chat = *rig.item("chat");
    EXPECT_TRUE(chat.isRunning);
    // 300 + 200 MB from pids 60 and 61; 0.01 cores is 1%.
    EXPECT_EQ(chat.memoryMB, 500.0);
    EXPECT_EQ(chat.cpuPercent, 1.0);
    EXPECT_EQ(chat.footprint, StartupItem::Footprint::heavy);
    EXPECT_EQ(chat.runningAppBundleID, "chat");
    const auto& quiet = *rig.item("quiet");
    EXPECT_FALSE(quiet.isRunning) << "its process is gone though the registry lists it";
    EXPECT_FALSE(quiet.runningAppBundleID);
    const auto& sync = *rig.item("sync.service");
    EXPECT_TRUE(sync.isRunning);
    EXPECT_EQ(sync.cpuPercent, 20.0);
    EXPECT_EQ(sync.timing, StartupItem::Timing::runningNow);
    EXPECT_FALSE(sync.runningAppBundleID) << "a unit is never quit from here";
    // The two running items come before quiet, which is not running.
    EXPECT_EQ(rig.ids(), (std::vector<std::string>{"chat", "sync.service", "quiet"}));

    // The rescan after a quit sees the app gone once its processes have ended.
    rig.service().quit(chat);
    ASSERT_EQ(rig.registry.quitRequests.size(), 1u) << "one request per application";
    rig.processes.processes.erase(60);
    rig.processes.processes.erase(61);
    // The rescan waits 800 ms after the quit, so at 799 ms a settle that adds no time still shows
    // the app running.
    rig.sched.advance(std::chrono::milliseconds(799));
    rig.settle(std::chrono::milliseconds(0));
    EXPECT_TRUE(rig.item("chat")->isRunning);
    // A settle with no argument lets the pending rescan run, and pids 60 and 61 are gone by then.
    rig.settle();
    EXPECT_FALSE(rig.item("chat")->isRunning);
}

// An entry whose id names no application entry nor window class: a process running its program
// (found as Exec and TryExec are, links resolved) is its app, unless an app already names that
// process. A shell's or an interpreter's processes run anything, so they name no entry.
TEST(ServiceStatistics, AProcessRunningAnEntrysProgramIsItsApp) {
    TempDir root;
    StartupRig rig(StartupRig::linuxSources(root));
    // Owner-executable, and returned canonical so the fake processes' executable paths match the
    // link-resolved paths the scan compares.
    const auto write = [](const std::string& path, const std::string& bytes) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path) << bytes;
        fs::permissions(path, fs::perms::owner_all);
        return fs::canonical(path).string();
    };
    const auto entry = [&](const std::string& id, const std::string& exec,
                           const std::string& extra = {}) {
        write(rig.sources.folders[0].path + "/" + id + ".desktop", desktopEntry(id, exec, extra));
    };
    const std::string eyes = write(root.file("usr/bin/eyes"), "#!");
    const std::string shell = write(root.file("bin/sh"), "#!");
    const std::string tool = write(root.file("opt/tool/tool-real"), "#!");
    // bin/tool is a link to the real file; processes run the target, and the entries reach it by
    // the bare name tool.
    fs::create_symlink(tool, root.file("bin/tool"));
    const std::string other = write(root.file("usr/bin/other"), "#!");
    entry("eyes", eyes + " -geometry 100x100");
    entry("tool", "tool %U"); // a bare name on the search path, a link
    // Exec names a missing program, so only TryExec ties this entry to pid 82.
    entry("checked", "/nonexistent/run", "TryExec=tool\n");
    entry("script", "sh -c \"exec eyes\""); // the shell runs it, not the entry
    entry("other", other);
    // chat and other run one program; pid 85 is registered to chat and 84 to another app, so chat
    // gets only 85 and other gets neither.
    entry("chat", other);
    const auto process = [](int pid, double megabytes, const std::string& exe) {
        auto r = proc(pid, megabytes);
        r.executablePath = exe;
        return r;
    };
    rig.processes.processes = {{80, process(80, 20, eyes)},
                               {81, process(81, 4, eyes)},
                               {82, process(82, 3, tool)},
                               {83, process(83, 1, shell)},
                               {84, process(84, 9, other)},
                               {85, process(85, 5, other)},
                               {86, process(86, 2, "/usr/bin/unrelated")}};
    // 84 is an app of its own; 85 belongs to the app the "chat" entry names.
    rig.registry.apps = {runningApp(84, "org.example.Other", "Other"),
                         runningApp(85, "chat", "Chat")};
    rig.shares = {share(80, 0.03)};
    rig.scan();

    const auto& found = *rig.item("eyes");
    EXPECT_TRUE(found.isRunning);
    // 20 + 4 MB from pids 80 and 81; the only share, 0.03 cores, is 3%.
    EXPECT_EQ(found.memoryMB, 24.0);
    EXPECT_EQ(found.cpuPercent, 3.0);
    EXPECT_EQ(found.runningAppBundleID, "eyes");
    EXPECT_EQ(found.timing, StartupItem::Timing::startsWithMac);
    for (const char* id : {"tool", "checked"}) {
        EXPECT_TRUE(rig.item(id)->isRunning) << id;
        // Both entries find pid 82 (3 MB), so one process counts for each entry whose program it
        // runs.
        EXPECT_EQ(rig.item(id)->memoryMB, 3.0) << id;
        EXPECT_EQ(rig.item(id)->runningAppBundleID, id) << id;
    }
    EXPECT_FALSE(rig.item("script")->isRunning);
    EXPECT_FALSE(rig.item("other")->isRunning) << "its process is another app's";
    EXPECT_FALSE(rig.item("other")->runningAppBundleID);
    EXPECT_EQ(rig.item("chat")->memoryMB, 5.0) << "its app's process, counted once";

    // Quit asks each of its processes through their own windows, under no app's name.
    rig.service().quit(found);
    // One request per process, since neither pid is registered as an app.
    ASSERT_EQ(rig.registry.quitRequests.size(), 2u);
    for (const auto& asked : rig.registry.quitRequests) {
        EXPECT_TRUE(asked.pid == 80 || asked.pid == 81) << asked.pid;
        EXPECT_TRUE(asked.bundleIdentifier.empty());
    }
    rig.processes.processes.erase(80);
    rig.processes.processes.erase(81);
    // The settle lets the rescan after the quit run.
    rig.settle();
    EXPECT_FALSE(rig.item("eyes")->isRunning);
    EXPECT_FALSE(rig.item("eyes")->runningAppBundleID);
}

TEST(EntryPrograms, ShellsAndInterpretersNameNoEntry) {
    // Matched on the file name, version suffixes allowed (python3.11, perl5.36.0), but not as the
    // start of a longer name (bashful, python-helper, node-red).
    for (const char* path : {"sh", "/bin/sh", "/usr/bin/dash", "bash", "/usr/bin/python3.11",
                             "python3", "perl5.36.0", "nodejs", "/usr/bin/gjs"}) {
        EXPECT_TRUE(isInterpreter(path)) << path;
    }
    for (const char* path :
         {"/usr/bin/xeyes", "shotwell", "python-helper", "node-red", "/opt/perl/app", "bashful"}) {
        EXPECT_FALSE(isInterpreter(path)) << path;
    }
}

} // namespace
} // namespace velmo::startup::test
