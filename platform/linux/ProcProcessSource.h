#pragma once

#include "platform/ProcessSource.h"
#include "platform/SysRoot.h"
#include "runtime/UniqueFd.h"

#include <array>

namespace velmo::platform {

// The process table from /proc under a root. Per-process files are opened relative to one
// descriptor of /proc and read into a fixed buffer, so a pass allocates nothing once warm.
class ProcProcessSource final : public ProcessSource {
public:
    explicit ProcProcessSource(SysRoot root);

    void listPids(std::vector<int>& out) override;
    bool readStat(int pid, ProcStat& out) override;
    std::optional<std::string> readExecutablePath(int pid) override;
    std::optional<std::string> readCgroup(int pid) override;
    std::optional<std::uint32_t> readOwner(int pid) override;
    std::int64_t bootTime() override { return bootTime_; }
    long ticksPerSecond() override { return ticks_; }
    long pageSize() override { return pageSize_; }

private:
    // Reads "<pid>/<file>" into buffer_; the number of bytes, or -1.
    long readInto(int pid, const char* file);

    SysRoot root_;
    runtime::UniqueFd procFd_;
    std::int64_t bootTime_ = 0;
    long ticks_ = 100;
    long pageSize_ = 4096;
    std::array<char, 4096> buffer_{};
};

} // namespace velmo::platform
