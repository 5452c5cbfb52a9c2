#pragma once

#include "platform/CpuSource.h"
#include "platform/SysRoot.h"

namespace velmo::platform {

// Reads the first line of /proc/stat and /proc/loadavg under a root.
class ProcCpuSource final : public CpuSource {
public:
    // processorCount 0 asks the system.
    explicit ProcCpuSource(SysRoot root, int processorCount = 0);
    std::optional<CpuTicks> readTicks() override;
    std::optional<double> loadAverage() override;
    int processorCount() override { return processors_; }

private:
    SysRoot root_;
    int processors_;
};

} // namespace velmo::platform
