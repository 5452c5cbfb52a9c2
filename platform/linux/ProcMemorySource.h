#pragma once

#include "platform/MemorySource.h"
#include "platform/SysRoot.h"

namespace velmo::platform {

// Reads /proc/meminfo, /proc/vmstat, /proc/pressure/memory, /proc/swaps and the zram devices'
// mm_stat under a root.
class ProcMemorySource final : public MemorySource {
public:
    explicit ProcMemorySource(SysRoot root) : root_(std::move(root)) {}
    MemoryReading read() override;

private:
    SysRoot root_;
};

} // namespace velmo::platform
