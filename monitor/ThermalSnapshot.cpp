#include "monitor/ThermalSnapshot.h"

#include <algorithm>
#include <optional>

namespace velmo::monitor {

const ThermalSnapshot ThermalSnapshot::initial{};

ThermalState thermalStateOf(const platform::ThermalZone& zone) {
    if (!zone.milliCelsius) {
        return ThermalState::nominal;
    }
    const int t = *zone.milliCelsius;
    std::optional<int> hot;
    std::optional<int> critical;
    std::optional<int> passive;
    std::optional<int> active;
    const auto lowest = [](std::optional<int>& slot, int v) {
        slot = slot ? std::min(*slot, v) : v;
    };
    for (const auto& trip : zone.trips) {
        if (trip.milliCelsius <= 0) {
            continue;
        }
        switch (trip.kind) {
        case platform::TripKind::hot:
            lowest(hot, trip.milliCelsius);
            break;
        case platform::TripKind::critical:
            lowest(critical, trip.milliCelsius);
            break;
        case platform::TripKind::passive:
            lowest(passive, trip.milliCelsius);
            break;
        case platform::TripKind::active:
            lowest(active, trip.milliCelsius);
            break;
        case platform::TripKind::other:
            break;
        }
    }
    if ((hot && t >= *hot) || (critical && t >= *critical - 5000)) {
        return ThermalState::critical;
    }
    if (passive && t >= *passive) {
        return ThermalState::serious;
    }
    if ((active && t >= *active) || (passive && t >= *passive - 10000)) {
        return ThermalState::fair;
    }
    return ThermalState::nominal;
}

ThermalState thermalStateOf(const std::vector<platform::ThermalZone>& zones) {
    auto worst = ThermalState::nominal;
    for (const auto& zone : zones) {
        worst = std::max(worst, thermalStateOf(zone));
    }
    return worst;
}

PowerSource powerSourceOf(const std::vector<platform::PowerSupply>& supplies) {
    bool discharging = false;
    for (const auto& s : supplies) {
        switch (s.kind) {
        case platform::SupplyKind::mains:
        case platform::SupplyKind::usb:
        case platform::SupplyKind::wireless:
            if (s.online) {
                return PowerSource::ac;
            }
            break;
        case platform::SupplyKind::battery:
            if (s.scope != "Device" && s.status == "Discharging") {
                discharging = true;
            }
            break;
        case platform::SupplyKind::other:
            break;
        }
    }
    return discharging ? PowerSource::battery : PowerSource::unknown;
}

ThermalSnapshot ThermalSampler::capture() {
    ThermalSnapshot s;
    s.thermalState = thermalStateOf(source_.zones());
    s.lowPowerMode = source_.lowPowerMode();
    s.powerSource = currentPowerSource();
    s.capturedAt = sched_.wallNow();
    return s;
}

PowerSource ThermalSampler::currentPowerSource() {
    return powerSourceOf(source_.powerSupplies());
}

} // namespace velmo::monitor
