#pragma once

#include "platform/SysRoot.h"
#include "platform/ThermalSource.h"

namespace velmo::platform {

// Reads /sys/class/thermal, /sys/class/power_supply and /sys/firmware/acpi/platform_profile
// under a root.
class SysThermalSource final : public ThermalSource {
public:
    explicit SysThermalSource(SysRoot root) : root_(std::move(root)) {}
    std::vector<ThermalZone> zones() override;
    std::vector<PowerSupply> powerSupplies() override;
    bool lowPowerMode() override;

private:
    SysRoot root_;
};

} // namespace velmo::platform
