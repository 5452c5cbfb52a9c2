#pragma once

#include "platform/RunningAppRegistry.h"
#include "runtime/Scheduler.h"
#include "runtime/Subscription.h"
#include "runtime/UserDefaults.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velmo::monitor {

// A regular application nobody has brought to the front for longer than the idle threshold.
struct IdleApp {
    int id = 0; // the pid
    int pid = 0;
    std::string bundleIdentifier;
    std::string displayName;
    std::optional<std::string> icon;
    runtime::WallTime lastActivated{};
    double idleFor = 0; // seconds

    bool operator==(const IdleApp&) const = default;
};

// Remembers when each application was last activated or launched, across launches, and lists the
// running applications unused for longer than a threshold. Main thread only.
class IdleAppTracker {
public:
    static constexpr const char* defaultsKey = "bundleLastActivation";
    static constexpr std::size_t maxEntries = 200;
    static constexpr runtime::Duration saveDelay = std::chrono::seconds(30);

    // Loads the stored map, counts every running application as just used unless it is known,
    // and starts following launches and activations.
    IdleAppTracker(runtime::Scheduler& scheduler, platform::RunningAppRegistry& registry,
                   runtime::UserDefaults& defaults);
    // Writes a save that is still waiting, so the last activations are not lost on quit.
    ~IdleAppTracker();
    IdleAppTracker(const IdleAppTracker&) = delete;
    IdleAppTracker& operator=(const IdleAppTracker&) = delete;

    // Longest idle first. One entry per application, for its oldest process; the frontmost
    // application, this application, and applications that do not show in the menus are never
    // idle. Empty without a window list: with no activations to see, time alone would make every
    // application idle.
    std::vector<IdleApp> idleApps(std::int64_t thresholdMinutes) const;

    // Stamps the current time for the application, prunes, and saves 30 seconds after the last
    // change.
    void recordActivation(const std::string& bundleIdentifier);

    // Counts every running application the map does not know yet as just used. The process list
    // is what makes applications known, so the monitor calls this again after its first pass.
    void seedRunningApps();

    const std::map<std::string, runtime::WallTime>& activationMap() const { return map_; }
    bool savePending() const { return saveDebounce_.pending(); }

private:
    void load();
    void pruneIfNeeded();
    void scheduleSave();
    void save();

    runtime::Scheduler& sched_;
    platform::RunningAppRegistry& registry_;
    runtime::UserDefaults& defaults_;
    std::map<std::string, runtime::WallTime> map_;
    runtime::Cancellable saveDebounce_;
    runtime::Subscription observer_;
};

} // namespace velmo::monitor
