#pragma once

#include "runtime/Scheduler.h"

#include <chrono>

namespace velmo::monitor {

// How often the monitor samples: every 2 seconds while the popover is shown, every 15 otherwise.
enum class MonitorCadence { active, idle };

constexpr runtime::Duration cadenceInterval(MonitorCadence cadence) {
    return cadence == MonitorCadence::idle ? runtime::Duration(std::chrono::seconds(15))
                                           : runtime::Duration(std::chrono::seconds(2));
}

} // namespace velmo::monitor
