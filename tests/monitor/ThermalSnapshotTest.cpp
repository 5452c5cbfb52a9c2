#include "monitor/ThermalSnapshot.h"
#include "platform/linux/SysThermalSource.h"
#include "runtime/ManualScheduler.h"
#include "tests/support/TempDir.h"

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

using namespace velmo;
using monitor::PowerSource;
using monitor::ThermalState;
using platform::TripKind;

namespace {
platform::SysThermalSource fixture(const std::string& name) {
    return platform::SysThermalSource(
        platform::SysRoot{std::string(VELMO_FIXTURES) + "/thermal/" + name});
}
} // namespace

TEST(ThermalSnapshot, ZoneRules) {
    struct Case {
        const char* what;
        platform::ThermalZone zone;
        ThermalState state;
    };
    const Case cases[] = {
        {"package zone with unset trips",
         {"x86_pkg_temp", 45000, {{TripKind::passive, 0}}},
         ThermalState::nominal},
        {"unreadable temperature",
         {"acpitz", std::nullopt, {{TripKind::hot, 1000}}},
         ThermalState::nominal},
        {"below every trip",
         {"acpitz", 60000, {{TripKind::passive, 90000}, {TripKind::active, 70000}}},
         ThermalState::nominal},
        {"at the active trip", {"acpitz", 70000, {{TripKind::active, 70000}}}, ThermalState::fair},
        {"10 degrees below passive",
         {"acpitz", 80000, {{TripKind::passive, 90000}}},
         ThermalState::fair},
        {"lowest passive trip",
         {"acpitz", 90000, {{TripKind::passive, 95000}, {TripKind::passive, 90000}}},
         ThermalState::serious},
        {"5 degrees below critical",
         {"acpitz", 100000, {{TripKind::critical, 105000}}},
         ThermalState::critical},
        {"just short of that",
         {"acpitz", 99999, {{TripKind::critical, 105000}}},
         ThermalState::nominal},
        {"hot trip", {"acpitz", 88000, {{TripKind::hot, 88000}}}, ThermalState::critical},
        {"negative trips ignored",
         {"acpitz", 30000, {{TripKind::critical, -273000}}},
         ThermalState::nominal},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(monitor::thermalStateOf(c.zone), c.state) << c.what;
    }
    EXPECT_EQ(monitor::thermalStateOf(std::vector<platform::ThermalZone>{}), ThermalState::nominal);
}

TEST(ThermalSnapshot, FixtureTrees) {
    struct Case {
        const char* name;
        ThermalState state;
        PowerSource power;
        bool lowPower;
    };
    for (const auto& c :
         {Case{"laptop-ac", ThermalState::nominal, PowerSource::ac, false},
          Case{"laptop-battery-hot", ThermalState::serious, PowerSource::battery, true},
          Case{"desktop-mouse", ThermalState::nominal, PowerSource::unknown, false},
          Case{"empty", ThermalState::nominal, PowerSource::unknown, false}}) {
        runtime::ManualScheduler sched;
        auto source = fixture(c.name);
        const auto s = monitor::ThermalSampler(source, sched).capture();
        EXPECT_EQ(s.thermalState, c.state) << c.name;
        EXPECT_EQ(s.powerSource, c.power) << c.name;
        EXPECT_EQ(s.lowPowerMode, c.lowPower) << c.name;
        EXPECT_EQ(s.capturedAt, sched.wallNow());
    }
    auto source = fixture("laptop-ac");
    const auto zones = source.zones();
    ASSERT_EQ(zones.size(), 3u);
    EXPECT_EQ(zones[0].type, "x86_pkg_temp");
    EXPECT_EQ(zones[0].milliCelsius, 45000);
    EXPECT_FALSE(zones[2].milliCelsius); // the zone whose temperature cannot be read
    EXPECT_EQ(monitor::ThermalSnapshot::initial.powerSource, PowerSource::unknown);
}

// What stays put while a device is there is read once; each pass reads only what changes.
TEST(ThermalSnapshot, SourceReadsFixedFactsOncePerDevice) {
    test::TempDir root;
    const std::string zone = "sys/class/thermal/thermal_zone0/";
    root.write(zone + "type", "acpitz\n");
    root.write(zone + "temp", "40000\n");
    root.write(zone + "trip_point_0_type", "critical\n");
    root.write(zone + "trip_point_0_temp", "100000\n");
    const std::string supplies = "sys/class/power_supply/";
    root.write(supplies + "AC/type", "Mains\n");
    root.write(supplies + "AC/online", "1\n");
    root.write(supplies + "AC/status", "Unknown\n");
    root.write(supplies + "BAT0/type", "Battery\n");
    root.write(supplies + "BAT0/status", "Charging\n");
    root.write(supplies + "BAT0/online", "1\n");
    root.write(supplies + "hidpp_battery_0/type", "Battery\n");
    root.write(supplies + "hidpp_battery_0/scope", "Device\n");
    root.write(supplies + "hidpp_battery_0/status", "Discharging\n");
    platform::SysThermalSource source(platform::SysRoot{root.path()});

    using platform::PowerSupply;
    using platform::SupplyKind;
    const auto byName = [](std::vector<PowerSupply> list) {
        std::sort(list.begin(), list.end(),
                  [](const auto& a, const auto& b) { return a.name < b.name; });
        return list;
    };
    EXPECT_EQ(
        byName(source.powerSupplies()),
        (std::vector<PowerSupply>{{"AC", SupplyKind::mains, "", true, ""},
                                  {"BAT0", SupplyKind::battery, "", false, "Charging"},
                                  {"hidpp_battery_0", SupplyKind::battery, "Device", false, ""}}));
    auto zones = source.zones();
    ASSERT_EQ(zones.size(), 1u);
    EXPECT_EQ(zones[0].trips, (std::vector<platform::TripPoint>{{TripKind::critical, 100000}}));

    root.write(zone + "temp", "95000\n");
    root.write(zone + "trip_point_0_temp", "1000\n"); // not re-read
    root.write(supplies + "AC/online", "0\n");
    root.write(supplies + "AC/type", "Battery\n"); // not re-read
    root.write(supplies + "BAT0/status", "Discharging\n");
    zones = source.zones();
    ASSERT_EQ(zones.size(), 1u);
    EXPECT_EQ(zones[0].milliCelsius, 95000);
    EXPECT_EQ(zones[0].trips[0].milliCelsius, 100000);
    auto list = byName(source.powerSupplies());
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].kind, SupplyKind::mains);
    EXPECT_FALSE(list[0].online);
    EXPECT_EQ(list[1].status, "Discharging");

    // A device that goes away and comes back is read afresh.
    std::filesystem::remove_all(root.file(supplies + "AC"));
    EXPECT_EQ(source.powerSupplies().size(), 2u);
    root.write(supplies + "AC/type", "USB\n");
    root.write(supplies + "AC/online", "1\n");
    list = byName(source.powerSupplies());
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].kind, SupplyKind::usb);
    EXPECT_TRUE(list[0].online);
}
