#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmo::platform {

// One process's line of /proc/<pid>/stat, as far as the enumerator uses it.
struct ProcStat {
    int pid = 0;
    int parentPid = 0;
    std::string name; // the kernel's short name, at most 15 bytes for user processes
    char state = '?';
    std::uint32_t flags = 0;
    std::uint64_t userTicks = 0;
    std::uint64_t systemTicks = 0;
    std::uint64_t startTicks = 0; // since boot
    std::uint64_t residentPages = 0;

    static constexpr std::uint32_t kernelThreadFlag = 0x00200000; // PF_KTHREAD
    bool isKernelThread() const { return (flags & kernelThreadFlag) != 0; }
    bool operator==(const ProcStat&) const = default;
};

// The process table. Per-process reads fail quietly (false or empty) when the process is gone or
// may not be inspected.
class ProcessSource {
public:
    virtual ~ProcessSource() = default;

    // Replaces `out` with the pids listed now, in the kernel's order.
    virtual void listPids(std::vector<int>& out) = 0;
    // Fills `out` (reusing its storage); false when the process cannot be read.
    virtual bool readStat(int pid, ProcStat& out) = 0;
    // The executable's path, without the kernel's " (deleted)" mark.
    virtual std::optional<std::string> readExecutablePath(int pid) = 0;
    // The text of /proc/<pid>/cgroup.
    virtual std::optional<std::string> readCgroup(int pid) = 0;
    // The user the process runs as (its effective uid).
    virtual std::optional<std::uint32_t> readOwner(int pid) = 0;

    // Seconds since 1970 at boot; 0 when unknown.
    virtual std::int64_t bootTime() = 0;
    virtual long ticksPerSecond() = 0;
    virtual long pageSize() = 0;
};

} // namespace velmo::platform
