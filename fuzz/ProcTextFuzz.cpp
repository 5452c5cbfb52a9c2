// /proc and /sys text is written by the kernel, but process names inside it are chosen by any
// process on the machine.
#include "platform/linux/ProcText.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmo::platform::proctext;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)parseMeminfo(text);
    (void)parseVmstat(text);
    (void)parsePressure(text);
    (void)parseSwaps(text);
    (void)parseZramMemUsed(text);
    (void)parseCpuTicks(text);
    (void)parseRunningTasks(text);
    (void)parseBootTime(text);
    velmo::platform::ProcStat stat;
    (void)parseProcStat(text, stat);
    (void)stripDeleted(text);
    return 0;
}
