#pragma once

#include "platform/CpuSource.h"
#include "platform/SysRoot.h"

namespace velmo::platform {

// Reads the first line of /proc/stat, /proc/loadavg and the online processors under a root.
class ProcCpuSource final : public CpuSource {
public:
    // processorCount 0 asks the system.
    explicit ProcCpuSource(SysRoot root, int processorCount = 0);
    std::optional<CpuTicks> readTicks() override;
    std::optional<double> loadAverage() override;
    int processorCount() override { return processors_; }
    // From /sys/devices/system/cpu/online; the configured count when that cannot be read.
    int onlineProcessorCount() override;

private:
    SysRoot root_;
    int processors_;
};

} // namespace velmo::platform
