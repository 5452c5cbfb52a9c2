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
    ++zonePass_;
    for (const auto& name : sysfiles::list(base)) {
        if (!name.starts_with("thermal_zone")) {
            continue;
        }
        const auto dir = base + name + "/";
        auto known = zoneFacts_.find(name);
        if (known == zoneFacts_.end()) {
            ZoneFacts facts;
            facts.type = sysfiles::readLine(dir + "type").value_or("");
            for (int i = 0;; ++i) {
                const auto prefix = dir + "trip_point_" + std::to_string(i) + "_";
                const auto type = sysfiles::readLine(prefix + "type");
                if (!type) {
                    break;
                }
                if (const auto t = sysfiles::readInteger(prefix + "temp")) {
                    facts.trips.push_back({tripKind(*type), static_cast<int>(*t)});
                }
            }
            known = zoneFacts_.emplace(name, std::move(facts)).first;
        }
        ThermalZone zone;
        zone.type = known->second.type;
        zone.trips = known->second.trips;
        if (const auto t = sysfiles::readInteger(dir + "temp")) {
            zone.milliCelsius = static_cast<int>(*t);
        }
        known->second.pass = zonePass_;
        out.push_back(std::move(zone));
    }
    // A zone that went away and comes back later is read afresh.
    std::erase_if(zoneFacts_, [this](const auto& kv) { return kv.second.pass != zonePass_; });
    return out;
}

std::vector<PowerSupply> SysThermalSource::powerSupplies() {
    std::vector<PowerSupply> out;
    const auto base = root_.path("/sys/class/power_supply/");
    ++supplyPass_;
    for (const auto& name : sysfiles::list(base)) {
        const auto dir = base + name + "/";
        auto known = supplyFacts_.find(name);
        if (known == supplyFacts_.end()) {
            SupplyFacts facts;
            facts.kind = supplyKind(sysfiles::readLine(dir + "type").value_or(""));
            facts.scope = sysfiles::readLine(dir + "scope").value_or("");
            known = supplyFacts_.emplace(name, std::move(facts)).first;
        }
        PowerSupply s;
        s.name = name;
        s.kind = known->second.kind;
        s.scope = known->second.scope;
        switch (s.kind) {
        case SupplyKind::mains:
        case SupplyKind::usb:
        case SupplyKind::wireless:
            s.online = sysfiles::readInteger(dir + "online").value_or(0) == 1;
            break;
        case SupplyKind::battery:
            // The batteries of mice and headsets say nothing about the machine's power.
            if (s.scope != "Device") {
                s.status = sysfiles::readLine(dir + "status").value_or("");
            }
            break;
        case SupplyKind::other:
            break;
        }
        known->second.pass = supplyPass_;
        out.push_back(std::move(s));
    }
    std::erase_if(supplyFacts_, [this](const auto& kv) { return kv.second.pass != supplyPass_; });
    return out;
}

bool SysThermalSource::lowPowerMode() {
    return sysfiles::readLine(root_.path("/sys/firmware/acpi/platform_profile")).value_or("") ==
           "low-power";
}

} // namespace velmo::platform
