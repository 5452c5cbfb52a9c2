#include "platform/linux/SysThermalSource.h"
#include "tests/support/TempDir.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>

using namespace velmo;
using platform::TripKind;

TEST(SysThermalSource, ZonesOfAFixtureTree) {
    platform::SysThermalSource source(
        platform::SysRoot{std::string(VELMO_FIXTURES) + "/thermal/laptop-ac"});
    const auto zones = source.zones();
    ASSERT_EQ(zones.size(), 3u);
    EXPECT_EQ(zones[0].type, "x86_pkg_temp");
    EXPECT_EQ(zones[0].milliCelsius, 45000);
    EXPECT_FALSE(zones[2].milliCelsius); // the zone whose temperature cannot be read
}

// What stays put while a device is there is read once; each pass reads only what changes.
TEST(SysThermalSource, ReadsFixedFactsOncePerDevice) {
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
