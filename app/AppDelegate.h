#pragma once

#include "platform/StatusItemHost.h"
#include "runtime/CancelToken.h"
#include "runtime/Scheduler.h"
#include "runtime/Subscription.h"
#include "runtime/Task.h"

#include <QObject>
#include <functional>
#include <optional>
#include <string>

namespace velmo::core {
class AppSettings;
class ClearState;
class CrashReportPresenter;
class OnboardingFlowState;
class OnboardingPresenter;
} // namespace velmo::core
namespace velmo::helperclient {
class HelperManager;
}
namespace velmo::monitor {
class SystemMonitor;
}
namespace velmo::platform {
class AppearanceSource;
}
namespace velmo::runtime {
class NotificationCenter;
}
namespace velmo::shell {
class DesktopActions;
class GlobalHotkeyManager;
class LaunchAtLoginManager;
class NudgeNotifier;
class PolishActions;
class SuspendedAppsManager;
class UpdaterManager;
} // namespace velmo::shell

namespace velmo::app {

class EdgeGlowSwitch;
class PopoverChoreography;
class StatusItemController;

// Everything that happens without a window: the launch sequence, the start-up check of the
// helper, the subscriptions that keep the tray item, nudges, hot key, edge glow and login item
// in step, the tray's clicks and menu, and the orderly end. Main thread only.
class AppDelegate {
public:
    using Env = std::function<std::optional<std::string>(const char*)>;

    static constexpr std::chrono::milliseconds kCrashReportDelay{500};
    static constexpr std::chrono::seconds kHelperRetryDelay{3};
    static constexpr double kPingSeconds = 2.0;

    struct Dependencies {
        runtime::Scheduler& scheduler;
        runtime::NotificationCenter& notifications;
        core::AppSettings& settings;
        core::ClearState& clearState;
        core::OnboardingFlowState& onboarding;
        helperclient::HelperManager& helper;
        monitor::SystemMonitor& monitor;
        shell::NudgeNotifier& nudges;
        shell::GlobalHotkeyManager& hotkeys;
        shell::LaunchAtLoginManager& launchAtLogin;
        shell::SuspendedAppsManager& suspendedApps;
        shell::UpdaterManager& updater;
        platform::AppearanceSource& appearance;
        StatusItemController& statusItem;
        PopoverChoreography& popover;
        shell::PolishActions& polish;
        shell::DesktopActions& desktopActions;
        core::OnboardingPresenter& onboardingWindow;
        core::CrashReportPresenter& crashReports;
        // Null until the edge glow exists.
        EdgeGlowSwitch* edgeGlow = nullptr;
        // Fills the popover with its content.
        std::function<void()> buildPopoverContent;
        // Shows the About box.
        std::function<void()> showAbout;
        // Ends the main loop.
        std::function<void()> quit;
        // This build's number, compared with the one stored at the last launch.
        std::string buildNumber;
        Env env;
        // One line for the diagnostics log.
        std::function<void(const std::string&)> diagnosticsLog;
    };

    explicit AppDelegate(Dependencies deps);
    ~AppDelegate();
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // The launch sequence; Diagnostics is installed by main before any service is built.
    void applicationDidFinishLaunching();
    // Quit, SIGTERM or SIGINT, the session's end: resumes what we stopped, then ends the loop.
    void requestTermination();

    // A primary click on the tray item.
    void handleStatusClick(bool controlHeld);
    std::vector<platform::StatusMenuItem> statusMenu();
    void updateStatusIcon();

    // The build compare of the launch: true when a stored, non-empty build differs from ours.
    // Stores ours either way.
    bool recordBuild();
    bool terminating() const { return terminating_; }

private:
    void observeSystemState();
    void observeMemoryPressure();
    void observeSettings();
    void observeApplication();
    void applyEdgeGlow(bool on);
    void systemStateChanged();
    void scheduleCrashReportCheck();
    void finishTermination();
    std::function<void()> hotkeyTrigger();
    static runtime::Task<> checkHelperAtLaunch(AppDelegate* self, runtime::CancelToken alive,
                                               bool buildChanged);

    Dependencies deps_;
    runtime::SubscriptionBag bag_;
    bool terminating_ = false;
    runtime::Cancellable crashCheck_;
    QObject context_;
    runtime::Lifetime lifetime_;
};

} // namespace velmo::app
