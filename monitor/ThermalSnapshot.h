#pragma once

#include "monitor/SampleTime.h"
#include "platform/ThermalSource.h"

#include <vector>

namespace velmo::monitor {

enum class ThermalState { nominal = 0, fair = 1, serious = 2, critical = 3 };

enum class PowerSource { battery, ac, unknown };

struct ThermalSnapshot {
    ThermalState thermalState = ThermalState::nominal;
    bool lowPowerMode = false;
    PowerSource powerSource = PowerSource::unknown;
    runtime::WallTime capturedAt = distantPast;

    static const ThermalSnapshot initial;
    bool operator==(const ThermalSnapshot&) const = default;
};

// One zone's state: critical at a hot trip or within 5 °C of a critical one, serious at the lowest
// passive trip, fair at the lowest active trip or within 10 °C of the passive one. Trips at or
// below 0 °C are unset values and are ignored; an unreadable temperature is nominal.
ThermalState thermalStateOf(const platform::ThermalZone& zone);
// The worst zone; no zones is nominal.
ThermalState thermalStateOf(const std::vector<platform::ThermalZone>& zones);
// A mains, USB or wireless supply online: ac; else a system battery discharging: battery; else
// unknown. Batteries of devices (mice, headsets) are ignored.
PowerSource powerSourceOf(const std::vector<platform::PowerSupply>& supplies);

// Reads the thermal state, power source and low-power flag.
class ThermalSampler {
public:
    ThermalSampler(platform::ThermalSource& source, runtime::Scheduler& scheduler)
        : source_(source), sched_(scheduler) {}

    ThermalSnapshot capture();
    PowerSource currentPowerSource();

private:
    platform::ThermalSource& source_;
    runtime::Scheduler& sched_;
};

} // namespace velmo::monitor
