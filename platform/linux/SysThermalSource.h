#pragma once

#include "platform/SysRoot.h"
#include "platform/ThermalSource.h"

#include <cstdint>
#include <map>
#include <string>

namespace velmo::platform {

// Reads /sys/class/thermal, /sys/class/power_supply and /sys/firmware/acpi/platform_profile
// under a root. What does not change while a device is there (a zone's type and trip points, a
// supply's type and scope) is read once per device name; each pass reads only a zone's
// temperature, whether a charger is online and a system battery's status.
class SysThermalSource final : public ThermalSource {
public:
    explicit SysThermalSource(SysRoot root) : root_(std::move(root)) {}
    std::vector<ThermalZone> zones() override;
    std::vector<PowerSupply> powerSupplies() override;
    bool lowPowerMode() override;

private:
    struct ZoneFacts {
        std::string type;
        std::vector<TripPoint> trips;
        std::uint64_t pass = 0;
    };
    struct SupplyFacts {
        SupplyKind kind = SupplyKind::other;
        std::string scope;
        std::uint64_t pass = 0;
    };

    SysRoot root_;
    std::map<std::string, ZoneFacts> zoneFacts_;
    std::map<std::string, SupplyFacts> supplyFacts_;
    std::uint64_t zonePass_ = 0;
    std::uint64_t supplyPass_ = 0;
};

} // namespace velmo::platform
