#include "platform/linux/SysThermalSource.h"

#include "platform/linux/SysFiles.h"

namespace velmo::platform {
namespace {

TripKind tripKind(const std::string& text) {
    if (text == "active") {
        return TripKind::active;
    }
    if (text == "passive") {
        return TripKind::passive;
    }
    if (text == "hot") {
        return TripKind::hot;
    }
    if (text == "critical") {
        return TripKind::critical;
    }
    return TripKind::other;
}

SupplyKind supplyKind(const std::string& text) {
    if (text == "Mains") {
        return SupplyKind::mains;
    }
    if (text == "USB") {
        return SupplyKind::usb;
    }
    if (text == "Wireless") {
        return SupplyKind::wireless;
    }
    if (text == "Battery") {
        return SupplyKind::battery;
    }
    return SupplyKind::other;
}

} // namespace

std::vector<ThermalZone> SysThermalSource::zones() {
    std::vector<ThermalZone> out;
    const auto base = root_.path("/sys/class/thermal/");
    for (const auto& name : sysfiles::list(base)) {
        if (name.rfind("thermal_zone", 0) != 0) {
            continue;
        }
        const auto dir = base + name + "/";
        ThermalZone zone;
        zone.type = sysfiles::readLine(dir + "type").value_or("");
        if (const auto t = sysfiles::readInteger(dir + "temp")) {
            zone.milliCelsius = static_cast<int>(*t);
        }
        for (int i = 0;; ++i) {
            const auto prefix = dir + "trip_point_" + std::to_string(i) + "_";
            const auto type = sysfiles::readLine(prefix + "type");
            if (!type) {
                break;
            }
            if (const auto t = sysfiles::readInteger(prefix + "temp")) {
                zone.trips.push_back({tripKind(*type), static_cast<int>(*t)});
            }
        }
        out.push_back(std::move(zone));
    }
    return out;
}

std::vector<PowerSupply> SysThermalSource::powerSupplies() {
    std::vector<PowerSupply> out;
    const auto base = root_.path("/sys/class/power_supply/");
    for (const auto& name : sysfiles::list(base)) {
        const auto dir = base + name + "/";
        PowerSupply s;
        s.name = name;
        s.kind = supplyKind(sysfiles::readLine(dir + "type").value_or(""));
        s.scope = sysfiles::readLine(dir + "scope").value_or("");
        s.online = sysfiles::readInteger(dir + "online").value_or(0) == 1;
        s.status = sysfiles::readLine(dir + "status").value_or("");
        out.push_back(std::move(s));
    }
    return out;
}

bool SysThermalSource::lowPowerMode() {
    return sysfiles::readLine(root_.path("/sys/firmware/acpi/platform_profile")).value_or("") ==
           "low-power";
}

} // namespace velmo::platform
