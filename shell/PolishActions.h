#pragma once

#include "runtime/Scheduler.h"

#include <chrono>
#include <functional>
#include <string>

namespace velmo::core {
class AppSettings;
}
namespace velmo::helperclient {
class HelperManager;
}
namespace velmo::monitor {
struct MemorySnapshot;
} // namespace velmo::monitor

namespace velmo::shell {

class PolishRoutine;

// The polishes that run without the popover: the automatic one under memory pressure (at most
// once every five minutes, only with the helper enabled, never purging over sound) and the
// hot key's and menu's "Polish Now". Main thread only.
class PolishActions {
public:
    static constexpr std::chrono::seconds kAutoInterval{300};
    static constexpr const char* kHelperMissingText =
        "Helper not installed. Open Velmo to finish setup.";

    struct Dependencies {
        runtime::Scheduler& scheduler;
        core::AppSettings& settings;
        helperclient::HelperManager& helper;
        // The helper's part, shared with the popover's Polish and the nudge.
        PolishRoutine& routine;
        // Tells the user why nothing happened; returns without waiting for them.
        std::function<void(const std::string& text)> alert;
    };

    explicit PolishActions(Dependencies deps);
    PolishActions(const PolishActions&) = delete;
    PolishActions& operator=(const PolishActions&) = delete;

    // The gate, run for every memory sample.
    void onMemorySample(const monitor::MemorySnapshot& snapshot);
    // The throttled automatic polish.
    void autoRefreshIfNeeded();
    // Flush and purge through the helper, or tell the user why not.
    void clearNow();

private:
    Dependencies deps_;
};

} // namespace velmo::shell
