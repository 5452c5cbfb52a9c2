#pragma once

#include <optional>
#include <string>
#include <vector>

namespace velmo::platform {

// Kinds of thermal trip points the kernel reports.
enum class TripKind { active, passive, hot, critical, other };

struct TripPoint {
    TripKind kind = TripKind::other;
    int milliCelsius = 0;

    bool operator==(const TripPoint&) const = default;
};

struct ThermalZone {
    std::string type; // e.g. "x86_pkg_temp", "acpitz"
    // Empty when the temperature cannot be read (some zones answer ENODATA).
    std::optional<int> milliCelsius;
    // Only the trips that could be read.
    std::vector<TripPoint> trips;

    bool operator==(const ThermalZone&) const = default;
};

enum class SupplyKind { mains, usb, wireless, battery, other };

struct PowerSupply {
    std::string name;
    SupplyKind kind = SupplyKind::other;
    // "Device" for the batteries of mice and headsets, "System" or empty for the machine's own.
    std::string scope;
    bool online = false;
    std::string status; // a battery's "Charging", "Discharging", "Full", ...

    bool operator==(const PowerSupply&) const = default;
};

// Thermal zones, power supplies and the firmware's power profile.
class ThermalSource {
public:
    virtual ~ThermalSource() = default;
    virtual std::vector<ThermalZone> zones() = 0;
    virtual std::vector<PowerSupply> powerSupplies() = 0;
    // True while the firmware's power profile asks for low power.
    virtual bool lowPowerMode() = 0;
};

} // namespace velmo::platform
