#pragma once

#include "platform/Notifier.h"
#include "runtime/CancelToken.h"
#include "runtime/Scheduler.h"
#include "runtime/Task.h"

#include <functional>
#include <optional>
#include <string>

namespace velmo::helperclient {
class HelperManager;
}

namespace velmo::core {
class AppSettings;
}

namespace velmo::shell {

class PolishRoutine;

// The app's notifications: the memory nudge when the ring value climbs to 0.9 while the user
// asked for gentle nudges, and the notice of a helper that stays dead. Carries out what the user
// picks in them. Main thread only.
class NudgeNotifier {
public:
    static constexpr const char* kCategoryID = "VelmoClearAction";
    static constexpr const char* kActionID = "VelmoClearNow";
    static constexpr double kThreshold = 0.9;
    static constexpr std::chrono::seconds kCooldown{1800};
    static constexpr const char* kHelperBrokenCategoryID = "VelmoHelperBrokenAction";
    static constexpr const char* kHelperBrokenReinstallActionID = "VelmoReinstallHelper";
    static constexpr const char* kHelperBrokenActionID = "VelmoOpenLoginItems";
    static constexpr std::chrono::seconds kHelperBrokenCooldown{86400};

    struct Dependencies {
        runtime::Scheduler& scheduler;
        platform::Notifier& notifier;
        helperclient::HelperManager& helper;
        core::AppSettings& settings;
        // Flushes, listens for sound, purges and samples afresh.
        PolishRoutine& polish;
    };

    explicit NudgeNotifier(Dependencies deps);
    NudgeNotifier(const NudgeNotifier&) = delete;
    NudgeNotifier& operator=(const NudgeNotifier&) = delete;

    void registerCategories();
    void requestAuthorization();
    void authorizationCompleted(platform::NotificationPermission permission,
                                const std::optional<std::string>& error);

    // The crossing detector, fed with every new ring value.
    void evaluate(double progress, const core::AppSettings& settings);
    void postNudge();
    void notifyHelperBroken();

    // Acts on the user's choice; the task ends when the work it started is done.
    runtime::Task<> handle(platform::NotificationResponse response);

    bool aboveThreshold() const { return aboveThreshold_; }
    std::optional<runtime::SteadyTime> lastNotified() const { return lastNotified_; }

private:
    static runtime::Task<> polish(NudgeNotifier* self, runtime::CancelToken alive);
    static runtime::Task<> run(NudgeNotifier* self, runtime::CancelToken alive,
                               platform::NotificationResponse response);

    Dependencies deps_;
    std::optional<runtime::SteadyTime> lastNotified_;
    bool aboveThreshold_ = false;
    runtime::Lifetime lifetime_;
};

} // namespace velmo::shell
