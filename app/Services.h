#pragma once

#include "app/UpdateWindow.h"
#include "core/AppSettings.h"
#include "core/ClearState.h"
#include "helperclient/HelperManager.h"
#include "monitor/IdleAppTracker.h"
#include "monitor/SystemMonitor.h"
#include "runtime/NotificationCenter.h"
#include "shell/AppQuitter.h"
#include "shell/GlobalHotkeyManager.h"
#include "shell/LaunchAtLoginManager.h"
#include "shell/NudgeNotifier.h"
#include "shell/SuspendedAppsManager.h"
#include "shell/UpdaterManager.h"

namespace velmo::diagnostics {
class Diagnostics;
}
namespace velmo::platform {
class Platform;
}

namespace velmo::app {

// The composition root: every shared service is built here once, over one platform, and handed
// on by reference. Building starts nothing: the launch sequence starts the monitor's passes,
// the hot key and the checks.
class Services {
public:
    Services(runtime::Scheduler& scheduler, platform::Platform& platform,
             diagnostics::Diagnostics& diagnostics);
    Services(const Services&) = delete;
    Services& operator=(const Services&) = delete;

    runtime::Scheduler& scheduler() { return scheduler_; }
    platform::Platform& platform() { return platform_; }
    diagnostics::Diagnostics& diagnostics() { return diagnostics_; }
    runtime::NotificationCenter& notifications() { return notifications_; }
    core::AppSettings& settings() { return settings_; }
    core::ClearState& clearState() { return clearState_; }
    helperclient::HelperManager& helper() { return helper_; }
    monitor::SystemMonitor& monitor() { return monitor_; }
    shell::NudgeNotifier& nudges() { return nudges_; }
    shell::AppQuitter& quitter() { return quitter_; }
    shell::SuspendedAppsManager& suspendedApps() { return suspendedApps_; }
    shell::LaunchAtLoginManager& launchAtLogin() { return launchAtLogin_; }
    shell::GlobalHotkeyManager& hotkeys() { return hotkeys_; }
    shell::UpdaterManager& updater() { return updater_; }

private:
    runtime::Scheduler& scheduler_;
    platform::Platform& platform_;
    diagnostics::Diagnostics& diagnostics_;
    runtime::NotificationCenter notifications_;
    core::AppSettings settings_;
    core::ClearState clearState_;
    helperclient::HelperManager helper_;
    monitor::IdleAppTracker idleTracker_;
    monitor::SystemMonitor monitor_;
    shell::NudgeNotifier nudges_;
    shell::AppQuitter quitter_;
    shell::SuspendedAppsManager suspendedApps_;
    shell::LaunchAtLoginManager launchAtLogin_;
    shell::GlobalHotkeyManager hotkeys_;
    UpdateWindow updateWindow_;
    shell::UpdaterManager updater_;
};

} // namespace velmo::app
