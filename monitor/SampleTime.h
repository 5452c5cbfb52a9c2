#pragma once

#include "runtime/Scheduler.h"

#include <chrono>

namespace velmo::monitor {

// The date that stands for "never": early enough to sort before any real sample, late enough that
// differences with today's date still fit the clock's range.
inline constexpr runtime::WallTime distantPast =
    runtime::WallTime{} -
    std::chrono::duration_cast<runtime::WallTime::duration>(std::chrono::hours(24 * 365 * 250));

} // namespace velmo::monitor
