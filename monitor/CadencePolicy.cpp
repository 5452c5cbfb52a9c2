#include "monitor/CadencePolicy.h"

#include "monitor/SystemMonitor.h"

namespace velmo::monitor {

void CadencePolicy::popoverWillOpen() {
    use(MonitorCadence::active);
    monitor_.refresh();
}

void CadencePolicy::popoverDidClose() {
    use(MonitorCadence::idle);
}

void CadencePolicy::use(MonitorCadence cadence) {
    if (monitor_.cadence() == cadence) {
        return;
    }
    monitor_.setCadence(cadence);
    monitor_.startTimer();
}

} // namespace velmo::monitor
