#pragma once

#include "platform/CpuSource.h"
#include "platform/MemorySource.h"
#include "platform/ProcessSource.h"

#include <optional>
#include <string_view>
#include <vector>

// Pure parsers of the kernel's text files. A line cut short at the end of a file (no newline) is
// not trusted: a number cut in half would read as a smaller value.
namespace velmo::platform::proctext {

// /proc/meminfo; empty without MemTotal.
std::optional<MemInfo> parseMeminfo(std::string_view text);
// /proc/vmstat; empty when none of its counters is present.
std::optional<VmStat> parseVmstat(std::string_view text);
// /proc/pressure/memory; empty without a "some" line.
std::optional<PressureStall> parsePressure(std::string_view text);
// /proc/swaps; entries that do not parse are skipped.
std::vector<SwapDevice> parseSwaps(std::string_view text);
// /sys/block/zramN/mm_stat: memory used by the device (third field), in bytes.
std::optional<std::uint64_t> parseZramMemUsed(std::string_view text);
// The "cpu" line of /proc/stat.
std::optional<CpuTicks> parseCpuTicks(std::string_view text);
// The "procs_running" line of /proc/stat: tasks running or ready to run, the reader among them.
std::optional<std::uint32_t> parseRunningTasks(std::string_view text);
// How many processors a kernel processor list names ("0-3,6" -> 5); empty when malformed.
std::optional<int> parseCpuList(std::string_view text);
// The "btime" line of /proc/stat.
std::optional<std::int64_t> parseBootTime(std::string_view text);
// /proc/<pid>/stat. The name runs from the first "(" to the last ")", so names holding ") (" or a
// newline stay whole. Reuses `out`'s storage.
bool parseProcStat(std::string_view text, ProcStat& out);
// Removes the kernel's " (deleted)" mark from a readlink of /proc/<pid>/exe.
std::string_view stripDeleted(std::string_view exePath);

} // namespace velmo::platform::proctext
