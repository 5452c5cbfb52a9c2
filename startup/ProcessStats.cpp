/*
 * Turns one pass over a ProcessSource into a ProcessReading, then answers questions from that
 * reading without calling the source again. readProcessTable records every non-kernel process with
 * its resident bytes, start and ownership, the user's processes running the requested executables,
 * and the pid lists of the named units' control groups. The other functions only look things up in
 * the reading: they filter registry apps, add apps found by executable, and sum processor share
 * and memory per app or unit.
 */
#include "startup/ProcessStats.h"

#include "runtime/Files.h"

#include <charconv>
#include <chrono>
#include <cmath>

namespace velmo::startup {
namespace {

constexpr double kBytesPerMB = 1024.0 * 1024.0;

// Boot seconds plus startTicks divided by hz: boot 1000, 250 ticks at hz 100 give 1002.5 s past
// the clock's epoch; a non-positive boot or hz gives nullopt instead of a division by zero.
std::optional<runtime::WallTime> startOf(std::uint64_t startTicks, std::int64_t boot, long hz) {
    if (boot <= 0 || hz <= 0) {
        return std::nullopt;
    }
    const auto sinceBoot =
        std::chrono::duration<double>(static_cast<double>(startTicks) / static_cast<double>(hz));
    return runtime::WallTime(std::chrono::seconds(boot)) +
           std::chrono::duration_cast<runtime::WallTime::duration>(sinceBoot);
}

// Keeps each line that is wholly a positive number: "12\n\n7x\n-3\n30" yields {12, 30}, and the
// last line needs no newline.
std::vector<int> pidsOf(std::string_view text) {
    std::vector<int> pids;
    std::size_t start = 0;
    while (start < text.size()) {
        auto nl = text.find('\n', start);
        if (nl == std::string_view::npos) {
            nl = text.size();
        }
        int pid = 0;
        const auto* first = text.data() + start;
        const auto* last = text.data() + nl;
        const auto [end, ec] = std::from_chars(first, last, pid);
        if (ec == std::errc() && end == last && pid > 0) {
            pids.push_back(pid);
        }
        start = nl + 1;
    }
    return pids;
}

const monitor::ProcessSnapshot* shareOf(const std::vector<monitor::ProcessSnapshot>& shares,
                                        int pid) {
    for (const auto& s : shares) {
        if (s.id == pid) {
            return &s;
        }
    }
    return nullptr;
}

// Fraction to percent of one core, 0.25 to 25; a missing share or a NaN or infinite fraction
// counts as 0.
double percentOf(const monitor::ProcessSnapshot* s) {
    return s && std::isfinite(s->cpuFraction) ? s->cpuFraction * 100.0 : 0.0;
}

} // namespace

ProcessReading readProcessTable(platform::ProcessSource& source, const std::string& cgroupRoot,
                                std::uint32_t user, const std::vector<std::string>& units,
                                const std::set<std::string>& executables) {
    ProcessReading reading;
    // A page size below 1 is taken as 1, so a negative value is never cast to a huge unsigned one.
    const auto pageSize = static_cast<std::uint64_t>(std::max(1L, source.pageSize()));
    const auto boot = source.bootTime();
    const auto hz = source.ticksPerSecond();
    std::vector<int> pids;
    source.listPids(pids);
    platform::ProcStat stat;
    for (const int pid : pids) {
        if (pid < 1 || !source.readStat(pid, stat) || stat.isKernelThread()) {
            continue;
        }
        const bool own = source.readOwner(pid) == user;
        // Pages times page size: 2560 pages of 4096 bytes are 10485760 bytes, shown later as 10
        // MB.
        reading.processes[pid] = {stat.residentPages * pageSize, startOf(stat.startTicks, boot, hz),
                                  stat.startTicks, own};
        // Another user's process of an entry's program is not the entry running.
        if (executables.empty() || !own) {
            continue;
        }
        // Paths are read only for the user's processes, and a pid is listed only under an exact
        // path match.
        if (auto exe = source.readExecutablePath(pid); exe && executables.contains(*exe)) {
            reading.executableProcesses[*exe].push_back(pid);
        }
    }
    for (const auto& unit : units) {
        // Skipping empty names, names with a slash and names that begin with a dot keeps the built
        // path one directory below system.slice.
        if (unit.empty() || unit.find('/') != std::string::npos || unit.front() == '.') {
            continue;
        }
        const auto text =
            runtime::readFile(cgroupRoot + "/system.slice/" + unit + "/cgroup.procs", 1 << 20);
        // An unreadable group file leaves no entry, which unitStats reports as nullopt.
        if (text) {
            reading.unitProcesses[unit] = pidsOf(*text);
        }
    }
    return reading;
}

std::set<std::string> executablesOf(const std::vector<RawCandidate>& candidates) {
    std::set<std::string> out;
    for (const auto& c : candidates) {
        // Unit candidates are matched through their control group, so their executables are left
        // out.
        if (!c.unitName) {
            out.insert(c.executables.begin(), c.executables.end());
        }
    }
    return out;
}

std::vector<platform::RunningApp> programAppsOf(const std::vector<RawCandidate>& candidates,
                                                const ProcessReading& reading,
                                                const std::vector<platform::RunningApp>& alive) {
    std::set<int> named;
    std::set<std::string> running;
    for (const auto& app : alive) {
        named.insert(app.pid);
        running.insert(app.bundleIdentifier);
    }
    std::vector<platform::RunningApp> out;
    for (const auto& c : candidates) {
        if (c.unitName || running.contains(c.identifier)) {
            continue;
        }
        for (const auto& exe : c.executables) {
            const auto found = reading.executableProcesses.find(exe);
            if (found == reading.executableProcesses.end()) {
                continue;
            }
            for (const int pid : found->second) {
                const auto process = reading.processes.find(pid);
                // A pid held by a registry app is not counted twice; executableProcesses holds
                // only the user's pids.
                if (named.contains(pid) || process == reading.processes.end()) {
                    continue;
                }
                platform::RunningApp app;
                app.pid = pid;
                app.bundleIdentifier = c.identifier;
                app.localizedName = c.displayNameHint.value_or(c.identifier);
                app.executablePath = exe;
                app.activationPolicy = platform::ActivationPolicy::accessory;
                app.launchDate = process->second.started;
                out.push_back(std::move(app));
            }
        }
    }
    return out;
}

std::vector<platform::RunningApp> appsAliveIn(const std::vector<platform::RunningApp>& apps,
                                              const ProcessReading& reading) {
    std::vector<platform::RunningApp> alive;
    for (const auto& app : apps) {
        const auto it = reading.processes.find(app.pid);
        if (it == reading.processes.end() || !it->second.ownedByUser) {
            continue;
        }
        const auto& started = it->second.started;
        // A start one second or more apart means the pid now names another process: 10.2 s against
        // 10.9 s is kept. When either start is unknown, the pid alone decides.
        if (app.launchDate && started &&
            std::chrono::abs(*app.launchDate - *started) >= std::chrono::seconds(1)) {
            continue;
        }
        alive.push_back(app);
    }
    return alive;
}

ProcessStatsTable processStatsByBundleID(const std::vector<platform::RunningApp>& alive,
                                         const ProcessReading& reading,
                                         const std::vector<monitor::ProcessSnapshot>& shares) {
    ProcessStatsTable table;
    for (const auto& app : alive) {
        if (app.bundleIdentifier.empty()) {
            continue;
        }
        const auto it = reading.processes.find(app.pid);
        if (it == reading.processes.end()) {
            // Adds a zeroed entry only if none exists, so a gone pid never wipes what another pid
            // of the same identity summed.
            table.try_emplace(app.bundleIdentifier);
            continue;
        }
        ProcessStats& entry = table[app.bundleIdentifier];
        const auto* share = shareOf(shares, app.pid);
        // A listing of the pid under another app was a process that has since gone.
        if (share && share->bundleIdentifier && *share->bundleIdentifier != app.bundleIdentifier) {
            share = nullptr;
        }
        entry.cpu += percentOf(share);
        entry.memoryMB += static_cast<double>(it->second.residentBytes) / kBytesPerMB;
        entry.running = true;
    }
    return table;
}

std::optional<ProcessStats> unitStats(const std::string& unit, const ProcessReading& reading,
                                      const std::vector<monitor::ProcessSnapshot>& shares) {
    const auto group = reading.unitProcesses.find(unit);
    if (group == reading.unitProcesses.end()) {
        return std::nullopt;
    }
    ProcessStats stats;
    // A group whose pids have all exited yields zeros and running false, not nullopt.
    for (const int pid : group->second) {
        const auto it = reading.processes.find(pid);
        if (it == reading.processes.end()) {
            continue; // gone since the group was read
        }
        stats.cpu += percentOf(shareOf(shares, pid));
        stats.memoryMB += static_cast<double>(it->second.residentBytes) / kBytesPerMB;
        stats.running = true;
    }
    return stats;
}

} // namespace velmo::startup
