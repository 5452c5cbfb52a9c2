#include "platform/linux/ProcMemorySource.h"

#include "platform/linux/ProcText.h"
#include "platform/linux/SysFiles.h"

namespace velmo::platform {

MemoryReading ProcMemorySource::read() {
    MemoryReading r;
    if (const auto text = sysfiles::read(root_.path("/proc/meminfo"))) {
        r.memInfo = proctext::parseMeminfo(*text);
    }
    if (const auto text = sysfiles::read(root_.path("/proc/vmstat"))) {
        r.vmStat = proctext::parseVmstat(*text);
    }
    if (const auto text = sysfiles::read(root_.path("/proc/pressure/memory"))) {
        r.pressure = proctext::parsePressure(*text);
    }
    if (const auto text = sysfiles::read(root_.path("/proc/swaps"))) {
        r.swaps = proctext::parseSwaps(*text);
    }
    for (const auto& swap : r.swaps) {
        if (!swap.isZram()) {
            continue;
        }
        const auto device = swap.name.substr(swap.name.rfind('/') + 1);
        if (device.find("..") != std::string::npos) {
            continue;
        }
        if (const auto text = sysfiles::read(root_.path("/sys/block/" + device + "/mm_stat"))) {
            r.zramUsedBytes += proctext::parseZramMemUsed(*text).value_or(0);
        }
    }
    return r;
}

} // namespace velmo::platform
