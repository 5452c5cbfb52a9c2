#pragma once

#include "monitor/MonitorCadence.h"

namespace velmo::monitor {

class SystemMonitor;

// How often the monitor samples follows the popover: a pass at once and one every 2 seconds
// while it shows, one every 15 once it has closed. Only a change of cadence restarts the timer:
// a cadence already in force keeps its grid, so a second open does not put the next pass off.
class CadencePolicy {
public:
    explicit CadencePolicy(SystemMonitor& monitor) : monitor_(monitor) {}

    // Before the popover shows.
    void popoverWillOpen();
    // Once it has closed.
    void popoverDidClose();

private:
    void use(MonitorCadence cadence);

    SystemMonitor& monitor_;
};

} // namespace velmo::monitor
