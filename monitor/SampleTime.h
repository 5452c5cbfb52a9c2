#pragma once

#include "runtime/Scheduler.h"

#include <chrono>

namespace velmo::monitor {

// The date that stands for "never": early enough to sort before any real sample, late enough that
// differences with today's date still fit the clock's range.
inline constexpr runtime::WallTime distantPast =
    runtime::WallTime{} -
    std::chrono::duration_cast<runtime::WallTime::duration>(std::chrono::hours(24 * 365 * 250));

// Processor shares are measured over at least this long: a few milliseconds hold a tick or two,
// and one 10 ms tick over 5 ms would read as two busy cores. A sample sooner than this after the
// baseline repeats the last share and leaves the baseline where it is.
inline constexpr std::chrono::milliseconds shortestCpuInterval{500};

} // namespace velmo::monitor
