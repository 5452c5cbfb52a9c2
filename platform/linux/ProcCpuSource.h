#pragma once

#include "platform/CpuSource.h"
#include "platform/SysRoot.h"

namespace velmo::platform {

// Reads /proc/stat (the processor ticks and the running tasks) and the online processors under a
// root.
class ProcCpuSource final : public CpuSource {
public:
    // processorCount 0 asks the system.
    explicit ProcCpuSource(SysRoot root, int processorCount = 0);
    CpuReading read() override;
    int processorCount() override { return processors_; }
    // From /sys/devices/system/cpu/online; the configured count when that cannot be read.
    int onlineProcessorCount() override;

private:
    SysRoot root_;
    int processors_;
};

} // namespace velmo::platform
