/*
 * Declares the composition root, which owns one of each shared service and hands them out by
 * reference. Field order is construction order: a field can be passed to another's constructor
 * only if it is declared above that one, and destruction runs from the bottom up. Accessors return
 * references that stay valid for as long as the Services object lives. The private helpers build
 * the constructor's dependency structs and the views made on demand.
 */
#pragma once

#include "app/AboutBox.h"
#include "app/AlertBox.h"
#include "app/AppDelegate.h"
#include "app/EdgeGlowBinding.h"
#include "app/PopoverChoreography.h"
#include "app/PopoverHost.h"
#include "app/SettingsWindowController.h"
#include "app/StatusItemController.h"
#include "app/UpdateWindow.h"
#include "core/AppSettings.h"
#include "core/ClearState.h"
#include "core/OnboardingFlowState.h"
#include "crashreport/CrashReporter.h"
#include "design/CelebrationGlowController.h"
#include "design/EdgeGlowController.h"
#include "design/Kit.h"
#include "design/values/Animation.h"
#include "helperclient/HelperManager.h"
#include "monitor/CadencePolicy.h"
#include "monitor/IdleAppTracker.h"
#include "monitor/SystemMonitor.h"
#include "popover/PopoverModel.h"
#include "popover/PopoverMonitor.h"
#include "popover/views/CelebrationGlowPlayer.h"
#include "runtime/NotificationCenter.h"
#include "runtime/SerialQueue.h"
#include "shell/AppQuitter.h"
#include "shell/DesktopActions.h"
#include "shell/GlobalHotkeyManager.h"
#include "shell/LaunchAtLoginManager.h"
#include "shell/NudgeNotifier.h"
#include "shell/PolishActions.h"
#include "shell/PolishRoutine.h"
#include "shell/SuspendedAppsManager.h"
#include "shell/UpdaterManager.h"
#include "startup/StartupHelper.h"
#include "startup/StartupItemService.h"
#include "startup/views/RowConfirmation.h"
#include "startup/views/StartupAppIcon.h"
#include "windows/crashreport/CrashReportWindowController.h"
#include "windows/onboarding/OnboardingPreview.h"
#include "windows/onboarding/OnboardingWindowController.h"
#include "windows/settings/SettingsViewDependencies.h"

namespace velmo::diagnostics {
class Diagnostics;
}
namespace velmo::platform {
class Platform;
}

namespace velmo::app {

// What the process gives the services besides the machine.
struct ServicesOptions {
    // Ends the main loop.
    std::function<void()> quit;
    // Handed on to the delegate, which receives it by move.
    std::string buildNumber;
    // Copied to the popover host, the desktop actions, the startup sources and the delegate; with
    // processEnv each call reads the environment afresh.
    AppDelegate::Env env;
    // Shared by the desktop actions and the startup sources, so both look at the same folder.
    std::string autostartFolder;
    // Where crash reports are mailed; no address, no "Send report".
    crashreport::MailSettings crashMail;

    // The running process: QCoreApplication::quit, this build, the real environment.
    static ServicesOptions forThisProcess();
};

// The composition root: every shared service is built here once, over one platform, and handed
// on by reference. Building starts nothing: the launch sequence starts the monitor's passes,
// the hot key and the checks.
class Services {
public:
    // The default options read the real process; a caller may pass its own quit, environment and
    // folder instead.
    Services(runtime::Scheduler& scheduler, platform::Platform& platform,
             diagnostics::Diagnostics& diagnostics,
             ServicesOptions options = ServicesOptions::forThisProcess());
    ~Services();
    // Copying is refused: callbacks handed to members capture this, so a copy would still call
    // into the original.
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
    shell::PolishRoutine& polishRoutine() { return polishRoutine_; }
    shell::NudgeNotifier& nudges() { return nudges_; }
    shell::AppQuitter& quitter() { return quitter_; }
    shell::SuspendedAppsManager& suspendedApps() { return suspendedApps_; }
    shell::LaunchAtLoginManager& launchAtLogin() { return launchAtLogin_; }
    shell::GlobalHotkeyManager& hotkeys() { return hotkeys_; }
    shell::UpdaterManager& updater() { return updater_; }
    design::AnimationClock& animationClock() { return animationClock_; }
    design::Kit& kit() { return kit_; }
    core::OnboardingFlowState& onboarding() { return onboarding_; }
    windows::OnboardingPreview& onboardingPreview() { return onboardingPreview_; }
    windows::OnboardingWindowController& onboardingWindow() { return onboardingWindow_; }
    crashreport::CrashReporter& crashReporter() { return crashReporter_; }
    windows::CrashReportWindowController& crashReportWindow() { return crashReportWindow_; }
    StatusItemController& statusItem() { return statusItem_; }
    PopoverHost& popoverHost() { return popoverHost_; }
    PopoverChoreography& popover() { return popover_; }
    SettingsWindowController& settingsWindow() { return settingsWindow_; }
    shell::PolishActions& polish() { return polish_; }
    AlertBox& alertBox() { return alertBox_; }
    AboutBox& aboutBox() { return aboutBox_; }
    shell::DesktopActions& desktopActions() { return desktopActions_; }
    AppDelegate& delegate() { return delegate_; }
    design::EdgeGlowController& edgeGlow() { return edgeGlow_; }
    design::CelebrationGlowController& celebration() { return celebration_; }
    // What the popover's views read and whose actions they call.
    popover::PopoverModel& popoverModel() { return popoverModel_; }
    startup::StartupItemService& startupItems() { return startupItems_; }

private:
    // The larger dependency sets, each by name.
    shell::UpdaterManager::Dependencies updaterDependencies();
    // Reads options without changing it, as every helper called after delegateDependencies must.
    shell::DesktopActions::Dependencies desktopDependencies(const ServicesOptions& options);
    windows::OnboardingWindowController::Dependencies onboardingDependencies();
    windows::CrashReportWindowController::Dependencies crashReportDependencies();
    popover::PopoverModel::Dependencies popoverModelDependencies();
    // Non-const because it moves quit and buildNumber out of the options.
    AppDelegate::Dependencies delegateDependencies(ServicesOptions& options);
    void logDiagnostics(const std::string& line);
    startup::StartupItemService::Dependencies startupDependencies(const ServicesOptions& options);
    void buildPopoverContent();
    std::unique_ptr<QWidget> makeSettingsView(core::VelmoSettingsTab tab);
    windows::SneakyAppsTabContent sneakyAppsTab();

    runtime::Scheduler& scheduler_;
    platform::Platform& platform_;
    diagnostics::Diagnostics& diagnostics_;
    runtime::NotificationCenter notifications_;
    core::AppSettings settings_;
    core::ClearState clearState_;
    helperclient::HelperManager helper_;
    monitor::IdleAppTracker idleTracker_;
    // Declared after idleTracker_ and settings_, both of which it takes when it is built.
    monitor::SystemMonitor monitor_;
    // The monitor's pace, as the popover opens and closes.
    monitor::CadencePolicy cadence_;
    shell::PolishRoutine polishRoutine_;
    shell::NudgeNotifier nudges_;
    shell::AppQuitter quitter_;
    shell::SuspendedAppsManager suspendedApps_;
    shell::LaunchAtLoginManager launchAtLogin_;
    shell::GlobalHotkeyManager hotkeys_;
    // Declared before updater_, which keeps its address as its presenter.
    UpdateWindow updateWindow_;
    shell::UpdaterManager updater_;
    design::AnimationClock animationClock_;
    design::Kit kit_;
    core::OnboardingFlowState onboarding_;
    windows::OnboardingPreview onboardingPreview_;
    StatusItemController statusItem_;
    // Declared before popover_, which drives it as its window; it takes the same platform status
    // item that statusItem_ is given.
    PopoverHost popoverHost_;
    PopoverChoreography popover_;
    SettingsWindowController settingsWindow_;
    AlertBox alertBox_;
    AboutBox aboutBox_;
    shell::PolishActions polish_;
    shell::DesktopActions desktopActions_;
    windows::OnboardingWindowController onboardingWindow_;
    crashreport::CrashReporter crashReporter_;
    windows::CrashReportWindowController crashReportWindow_;
    design::EdgeGlowController edgeGlow_;
    EdgeGlowBinding edgeGlowBinding_;
    design::CelebrationGlowController celebration_;
    // Wraps monitor_ for the popover model declared below it.
    popover::SystemMonitorAdapter popoverMonitor_;
    popover::CelebrationGlowPlayer celebrationPlayer_;
    popover::PopoverModel popoverModel_;
    // Declared after everything its dependency set names, so all of them are built when it is.
    AppDelegate delegate_;
    // The startup items' own worker: store decoding, process readings, renames.
    runtime::SerialQueue startupWorker_;
    // Wraps helper_ for the startup item service below.
    startup::HelperManagerStartupHelper startupHelper_;
    // Built from startupWorker_ and startupHelper_ above it; the icon cache and confirmations
    // below are reached only from views made later.
    startup::StartupItemService startupItems_;
    // The Sneaky Apps screen's app icons (kept across visits) and its confirmations.
    startup::AppIconCache startupIcons_;
    startup::MessageBoxConfirmationPresenter startupConfirmations_;
};

} // namespace velmo::app
