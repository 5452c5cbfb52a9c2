#include "platform/linux/ProcCpuSource.h"

#include "platform/linux/ProcText.h"
#include "platform/linux/SysFiles.h"

#include <cstdlib>
#include <unistd.h>

namespace velmo::platform {

ProcCpuSource::ProcCpuSource(SysRoot root, int processorCount)
    : root_(std::move(root)), processors_(processorCount) {
    if (processors_ <= 0) {
        processors_ = static_cast<int>(::sysconf(_SC_NPROCESSORS_CONF));
    }
    if (processors_ <= 0) {
        processors_ = 1;
    }
}

CpuReading ProcCpuSource::read() {
    // One read serves both: the file is long on machines with many processors and interrupts.
    const auto text = sysfiles::read(root_.path("/proc/stat"));
    if (!text) {
        return {};
    }
    return {proctext::parseCpuTicks(*text), proctext::parseRunningTasks(*text)};
}

int ProcCpuSource::onlineProcessorCount() {
    const auto line = sysfiles::readLine(root_.path("/sys/devices/system/cpu/online"));
    const auto n = line ? proctext::parseCpuList(*line) : std::nullopt;
    return n && *n > 0 ? *n : processors_;
}

} // namespace velmo::platform
