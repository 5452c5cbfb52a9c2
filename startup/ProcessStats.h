#pragma once

#include "monitor/ProcessSnapshot.h"
#include "platform/ProcessSource.h"
#include "platform/RunningAppRegistry.h"
#include "runtime/Scheduler.h"
#include "startup/RawCandidate.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace velmo::startup {

// One reading of the process table, made once per scan off the main thread: each live process's
// resident size, start and whether it is the user's, and the processes of the units asked for.
struct ProcessReading {
    struct Process {
        std::uint64_t residentBytes = 0;
        std::optional<runtime::WallTime> started;
        // Exact, where `started` is rounded: with the pid it names the process.
        std::uint64_t startTicks = 0;
        // Runs as the user the reading was made for.
        bool ownedByUser = false;
        bool operator==(const Process&) const = default;
    };
    std::unordered_map<int, Process> processes;
    // Unit file name -> the pids its control group lists; no entry when it has no group.
    std::map<std::string, std::vector<int>> unitProcesses;
    // Executable -> the user's pids running it, for the executables asked; none for one not
    // running.
    std::map<std::string, std::vector<int>> executableProcesses;
};

// Reads every process (kernel threads left out) and whether it runs as `user`, the control
// groups of `units` below <cgroupRoot>/system.slice and which of the user's processes run
// `executables`. Nothing is told to the running-app registry.
ProcessReading readProcessTable(platform::ProcessSource& source, const std::string& cgroupRoot,
                                std::uint32_t user, const std::vector<std::string>& units,
                                const std::set<std::string>& executables = {});

// The executables of `candidates`, to look for in the process table.
std::set<std::string> executablesOf(const std::vector<RawCandidate>& candidates);

// An entry's app is found by its app scope or its windows. Where none names a process, a process
// running the entry's program counts as the entry's app: one record per such process, under the
// entry's identifier, for entries whose identifier names no running app (`alive`). Processes of an
// app are never counted again; units are the system's.
std::vector<platform::RunningApp> programAppsOf(const std::vector<RawCandidate>& candidates,
                                                const ProcessReading& reading,
                                                const std::vector<platform::RunningApp>& alive);

// The use of one app's (or unit's) processes.
struct ProcessStats {
    double cpu = 0;      // percent of one core
    double memoryMB = 0; // mebibytes
    bool running = false;
    bool operator==(const ProcessStats&) const = default;
};
using ProcessStatsTable = std::map<std::string, ProcessStats>;

// The registry's application processes that the reading saw alive and the user's own: the same
// pid, and the same start when the registry knows it (a pid taken over by another process is not
// the app's). Another user's copy of an app is not the user's app running.
std::vector<platform::RunningApp> appsAliveIn(const std::vector<platform::RunningApp>& apps,
                                              const ProcessReading& reading);

// Per identity, in the registry's order: the processor share of each process over the monitor's
// last interval (0 for one it has not listed yet, or listed as another app's) and its resident
// size, summed, and running; an identity whose processes all lack a reading stays 0, 0 and not
// running unless another process filled it.
ProcessStatsTable processStatsByBundleID(const std::vector<platform::RunningApp>& alive,
                                         const ProcessReading& reading,
                                         const std::vector<monitor::ProcessSnapshot>& shares);

// The use of a unit's control group; nothing when the unit has none.
std::optional<ProcessStats> unitStats(const std::string& unit, const ProcessReading& reading,
                                      const std::vector<monitor::ProcessSnapshot>& shares);

} // namespace velmo::startup
