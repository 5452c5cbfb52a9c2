/*
 * Checks how thermal readings become a state, power source and low-power flag. ZoneRules feeds
 * hand-built zones straight to thermalStateOf. FixtureTrees points a SysThermalSource at a
 * recorded tree and takes one capture through a ThermalSampler driven by a ManualScheduler.
 */
#include "monitor/ThermalSnapshot.h"
#include "platform/linux/SysThermalSource.h"
#include "runtime/ManualScheduler.h"

#include <gtest/gtest.h>

using namespace velmo;
using monitor::PowerSource;
using monitor::ThermalState;
using platform::TripKind;

namespace {
// Roots the source at VELMO_FIXTURES/thermal/<name>, so each case reads a fixed tree rather than
// the running machine.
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
    // Temperatures and trips are in millidegrees. For example, 80000 against a 90000 passive trip
    // is 10 degrees below it and expects fair. 100000 against a 105000 critical trip is 5 below
    // and expects critical, while 99999 expects nominal.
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
    // With no zones at all, the expected state is nominal.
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
        // A fresh scheduler per case means capturedAt can be compared exactly with that
        // scheduler's wallNow, so the capture must take its time from the scheduler.
        runtime::ManualScheduler sched;
        auto source = fixture(c.name);
        const auto s = monitor::ThermalSampler(source, sched).capture();
        EXPECT_EQ(s.thermalState, c.state) << c.name;
        EXPECT_EQ(s.powerSource, c.power) << c.name;
        EXPECT_EQ(s.lowPowerMode, c.lowPower) << c.name;
        EXPECT_EQ(s.capturedAt, sched.wallNow());
    }
    // The initial snapshot's power source is unknown, like the cases with no power data.
    EXPECT_EQ(monitor::ThermalSnapshot::initial.powerSource, PowerSource::unknown);
}
