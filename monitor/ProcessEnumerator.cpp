#include "monitor/ProcessEnumerator.h"

#include "monitor/MemorySnapshot.h"
#include "monitor/SampleTime.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fmt/format.h>

namespace velmo::monitor {
namespace {

bool isValidUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        int extra = 0;
        std::uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + static_cast<std::size_t>(extra) >= s.size()) {
            return false;
        }
        for (int k = 1; k <= extra; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) {
                return false;
            }
            cp = (cp << 6) | (cc & 0x3F);
        }
        static constexpr std::uint32_t minimum[] = {0, 0x80, 0x800, 0x10000};
        if (cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            return false;
        }
        i += static_cast<std::size_t>(extra) + 1;
    }
    return true;
}

std::string_view baseName(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

} // namespace

ProcessEnumerator::ProcessEnumerator(platform::ProcessSource& source,
                                     platform::RunningAppRegistry& registry,
                                     runtime::Scheduler& scheduler, int processorCount)
    : source_(source), registry_(registry), sched_(scheduler),
      processors_(std::max(1, processorCount)) {}

std::string ProcessEnumerator::fullName(std::string_view kernelName,
                                        const std::optional<std::string>& executablePath) {
    constexpr std::size_t kernelNameLimit = 15;
    if (kernelName.size() == kernelNameLimit && executablePath) {
        const auto base = baseName(*executablePath);
        if (base.size() > kernelName.size() && base.substr(0, kernelName.size()) == kernelName) {
            return std::string(base);
        }
    }
    return std::string(kernelName);
}

std::optional<runtime::WallTime> ProcessEnumerator::startDate(std::uint64_t startTicks) const {
    const auto boot = source_.bootTime();
    const auto hz = source_.ticksPerSecond();
    if (boot <= 0 || hz <= 0) {
        return std::nullopt;
    }
    const auto sinceBoot =
        std::chrono::duration<double>(static_cast<double>(startTicks) / static_cast<double>(hz));
    return runtime::WallTime(std::chrono::seconds(boot)) +
           std::chrono::duration_cast<runtime::WallTime::duration>(sinceBoot);
}

void ProcessEnumerator::refreshIdentity(Entry& entry, const platform::ProcStat& stat) {
    entry.kernelName = stat.name;
    entry.executablePath = source_.readExecutablePath(stat.pid);
    entry.name = isValidUtf8(stat.name) ? fullName(stat.name, entry.executablePath) : std::string();
    registry_.noteProcess(platform::ProcessFacts{stat.pid, stat.parentPid, entry.name,
                                                 entry.executablePath, startDate(stat.startTicks)});
}

std::vector<ProcessSnapshot> ProcessEnumerator::snapshot() {
    const auto now = sched_.now();
    const auto wallNow = sched_.wallNow();
    const auto hz = static_cast<double>(std::max(1L, source_.ticksPerSecond()));
    const auto pageSize = static_cast<std::uint64_t>(std::max(1L, source_.pageSize()));
    ++pass_;

    source_.listPids(pids_);
    alive_.clear();
    std::vector<ProcessSnapshot> out;
    out.reserve(pids_.size());

    for (const int pid : pids_) {
        if (pid < 1 || !source_.readStat(pid, stat_) || stat_.isKernelThread()) {
            continue;
        }
        const std::uint64_t cpuTicks = stat_.userTicks + stat_.systemTicks;

        auto [it, inserted] = entries_.try_emplace(pid);
        Entry& entry = it->second;
        if (inserted || entry.startTicks != stat_.startTicks) {
            // A new process, or a new one under a reused pid: its history starts now.
            entry = Entry{};
            entry.startTicks = stat_.startTicks;
            entry.cpuTicks = cpuTicks;
            entry.baselineAt = now;
            refreshIdentity(entry, stat_);
        } else {
            // A pass soon after the baseline keeps the last share and the baseline.
            if (now - entry.baselineAt >= shortestCpuInterval) {
                const double dt = std::chrono::duration<double>(now - entry.baselineAt).count();
                const double share =
                    static_cast<double>(counterDelta(entry.cpuTicks, cpuTicks)) / hz / dt;
                entry.cpuFraction = std::isfinite(share)
                                        ? std::clamp(share, 0.0, static_cast<double>(processors_))
                                        : 0.0;
                entry.cpuTicks = cpuTicks;
                entry.baselineAt = now;
            }
            if (entry.kernelName != stat_.name) {
                refreshIdentity(entry, stat_);
            }
        }
        const double cpuFraction = entry.cpuFraction;
        entry.pass = pass_;
        alive_.push_back(pid);

        const platform::RunningApp* app = registry_.applicationFor(pid);
        ProcessSnapshot& s = out.emplace_back();
        s.id = pid;
        s.parentPID = stat_.parentPid;
        if (!entry.name.empty()) {
            s.name = entry.name;
        } else if (app && !app->localizedName.empty()) {
            s.name = app->localizedName;
        } else {
            s.name = fmt::format("pid {}", pid);
        }
        s.displayName = app && !app->localizedName.empty() ? app->localizedName : entry.name;
        s.executablePath = entry.executablePath;
        s.residentBytes = stat_.residentPages * pageSize;
        s.cpuFraction = cpuFraction;
        if (const auto started = startDate(stat_.startTicks)) {
            s.uptime = std::max(0.0, std::chrono::duration<double>(wallNow - *started).count());
        }
        if (app) {
            s.bundleIdentifier = app->bundleIdentifier;
            s.activationPolicy = app->activationPolicy;
            s.appIcon = app->icon;
        }
    }

    std::erase_if(entries_, [this](const auto& kv) { return kv.second.pass != pass_; });
    registry_.endProcessPass(alive_);
    return out;
}

} // namespace velmo::monitor
