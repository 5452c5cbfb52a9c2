/*
 * Tests LeakyAppDetector::detect, which takes a list of process snapshots and a running-app
 * registry and returns the processes it judges leaky. process() builds snapshots that sit right at
 * the size and age boundaries. The test expects the results ordered by resident size, with the
 * desktop entry path and bundle identifier taken from the matching registry app.
 */
#include "monitor/LeakyAppDetector.h"
#include "platform/fake/FakeRunningAppRegistry.h"
#include "runtime/ManualScheduler.h"

#include "tests/support/RunningApps.h"

#include <gtest/gtest.h>

using namespace velmo;
using monitor::ProcessSnapshot;
using platform::ActivationPolicy;
using platform::RunningApp;

namespace {

RunningApp app(int pid, const std::string& id) {
    return test::runningApp(pid, id, id + " app");
}

// parentPID is fixed at 1 and names follow the pid; only size, uptime, policy and bundle differ
// between cases.
ProcessSnapshot process(int pid, std::uint64_t resident, double uptime,
                        std::optional<ActivationPolicy> policy,
                        std::optional<std::string> bundle = std::nullopt) {
    ProcessSnapshot p;
    p.id = pid;
    p.parentPID = 1;
    p.name = "proc" + std::to_string(pid);
    p.displayName = p.name;
    p.residentBytes = resident;
    p.uptime = uptime;
    p.activationPolicy = policy;
    p.bundleIdentifier = std::move(bundle);
    return p;
}

} // namespace

TEST(LeakyAppDetector, SizeAgePolicyAndSelf) {
    runtime::ManualScheduler sched;
    platform::FakeRunningAppRegistry registry(sched);
    auto withEntry = app(3, "org.example.Big");
    withEntry.desktopFilePath = "/usr/share/applications/org.example.Big.desktop";
    registry.apps = {withEntry};
    // 4 GiB and six hours (21,600 s) are both inclusive limits: pid 1 is one byte short and pid 2
    // one second short, so both are excluded. Pids 4 (accessory), 5 (no policy) and 6 (own
    // identifier) are excluded despite their size.
    constexpr std::uint64_t GiB4 = 4ULL << 30;
    constexpr double sixHours = 21'600;
    const std::vector<ProcessSnapshot> list = {
        process(1, GiB4 - 1, sixHours, ActivationPolicy::regular),
        process(2, GiB4, sixHours - 1, ActivationPolicy::regular),
        process(3, GiB4, sixHours, ActivationPolicy::regular, "org.example.Big"),
        process(4, GiB4 * 2, sixHours, ActivationPolicy::accessory),
        process(5, GiB4 * 2, sixHours, std::nullopt),
        process(6, GiB4 * 3, sixHours, ActivationPolicy::regular, platform::ownBundleIdentifier),
        process(7, GiB4 * 2, sixHours * 2, ActivationPolicy::regular),
        process(8, GiB4, sixHours * 3, ActivationPolicy::regular),
    };
    const auto leaky = monitor::LeakyAppDetector().detect(list, registry);
    // Expected order: 7 at 8 GiB, then 3 and 8, both at 4 GiB, in list order.
    ASSERT_EQ(leaky.size(), 3u);
    EXPECT_EQ(leaky[0].pid, 7);
    EXPECT_EQ(leaky[1].pid, 3) << "equal sizes keep the listing order";
    EXPECT_EQ(leaky[2].pid, 8);
    EXPECT_EQ(leaky[1].bundleURL, withEntry.desktopFilePath);
    EXPECT_EQ(leaky[1].bundleIdentifier, "org.example.Big");
    // pid 7 has no registry app, so it carries no bundleURL.
    EXPECT_FALSE(leaky[0].bundleURL);
}
