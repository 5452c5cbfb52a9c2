#include "app/Services.h"

#include "app/BuildConfig.h"
#include "core/BuildInfo.h"
#include "core/NotificationNames.h"
#include "diagnostics/Diagnostics.h"
#include "platform/Platform.h"
#include "popover/views/PopoverView.h"
#include "runtime/XdgPaths.h"
#include "startup/views/StartupAppsView.h"
#include "startup/views/StartupToasts.h"
#include "windows/VelmoSettingsView.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <cstdlib>

namespace velmo::app {
namespace {

std::optional<std::string> processEnv(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
}

bool launchDetached(const DesktopCommand& c) {
    QStringList args;
    for (const auto& a : c.arguments) {
        args << QString::fromStdString(a);
    }
    return QProcess::startDetached(QString::fromStdString(c.program), args);
}

void showAboutBox() {
    auto* box = new QMessageBox(QMessageBox::Information, "About Velmo", "Velmo", QMessageBox::Ok);
    box->setInformativeText(QString::fromStdString(
        DesktopActions::aboutText(core::buildVersion(), core::buildNumber())));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

} // namespace

ServicesOptions ServicesOptions::forThisProcess() {
    return {[] { QCoreApplication::quit(); }, std::string(core::buildNumber()), processEnv,
            runtime::XdgPaths{}.autostartFolder()};
}

Services::Services(runtime::Scheduler& scheduler, platform::Platform& platform,
                   diagnostics::Diagnostics& diagnostics, ServicesOptions options)
    : scheduler_(scheduler), platform_(platform), diagnostics_(diagnostics),
      notifications_(scheduler), settings_(platform.defaults(), scheduler), clearState_(scheduler),
      helper_(scheduler, platform.helperConnector(), platform.serviceRegistry(),
              platform.processRunner(), helperManagerOptions()),
      idleTracker_(scheduler, platform.runningApps(), platform.defaults()),
      monitor_(scheduler,
               monitor::MonitorSources{platform.memory(), platform.cpu(), platform.thermal(),
                                       platform.processes(), platform.runningApps(),
                                       platform.installedApps()},
               idleTracker_, settings_.idleThresholdMinutes.published(), platform.homeFolder()),
      polishRoutine_({helper_, platform.audioProbe(), [this] { monitor_.refresh(); }}),
      nudges_({scheduler, platform.notifier(), helper_, settings_, polishRoutine_}),
      quitter_(platform.runningApps()), suspendedApps_(scheduler, platform.runningApps()),
      launchAtLogin_(platform.loginItem(), settings_),
      hotkeys_(scheduler, platform.hotkeyBackend(), settings_),
      updateWindow_(platform.desktop(), std::string(core::buildVersion())),
      updater_({scheduler, platform.defaults(), platform.updateChecker(), &updateWindow_,
                [this](std::string_view level, std::string_view message) {
                    diagnostics_.log(level, message);
                }}),
      animationClock_(scheduler), kit_(animationClock_, platform.appearance()),
      onboarding_(scheduler, platform.defaults()), onboardingPreview_(scheduler),
      statusItem_({platform.statusItem(), monitor_.ringProgress, clearState_.calmIntensity,
                   onboarding_, platform.appearance()}),
      popoverHost_(platform.statusItem(), platform.compositor(), options.env),
      popover_({popoverHost_, animationClock_, notifications_,
                [this] {
                    if (monitor_.cadence() != monitor::MonitorCadence::active) {
                        monitor_.setCadence(monitor::MonitorCadence::active);
                        monitor_.startTimer();
                    }
                    monitor_.refresh();
                },
                [this] { helper_.refreshStatus(); },
                [this] {
                    if (monitor_.cadence() != monitor::MonitorCadence::idle) {
                        monitor_.setCadence(monitor::MonitorCadence::idle);
                        monitor_.startTimer();
                    }
                }}),
      settingsWindow_(notifications_,
                      [this](core::VelmoSettingsTab tab) { return makeSettingsView(tab); }),
      polish_({scheduler, settings_, helper_, polishRoutine_}),
      desktopActions_(
          {scheduler, platform.runningApps(), platform.processRunner(), platform.desktop(),
           options.env, launchDetached,
           [](const std::string& p) { return QFileInfo(QString::fromStdString(p)).isExecutable(); },
           options.autostartFolder}),
      onboardingWindow_({kit_,
                         scheduler,
                         onboarding_,
                         onboardingPreview_,
                         helper_,
                         nudges_,
                         platform.announcer(),
                         platform.desktop(),
                         VELMO_APP_EXE,
                         {}}),
      crashReporter_(crashreport::CrashReporter::pendingFolderOf(diagnostics), platform.defaults(),
                     platform.desktop(), platform.clipboard(), scheduler,
                     crashreport::CrashReporter::mailOfThisBuild()),
      crashReportWindow_({kit_, scheduler, crashReporter_, {}, {}}),
      edgeGlow_(kit_, platform.compositor(), platform.screens(), platform.runningApps()),
      edgeGlowBinding_(edgeGlow_, monitor_.ringProgress, clearState_.calmIntensity),
      celebration_(kit_, platform.compositor(), platform.screens()), popoverMonitor_(monitor_),
      celebrationPlayer_(celebration_),
      popoverModel_({scheduler, notifications_, animationClock_, popoverMonitor_, helper_,
                     settings_, clearState_, platform.runningApps(), quitter_, settingsWindow_,
                     polishRoutine_, platform.haptics(), celebrationPlayer_, platform.memory()}),
      delegate_({scheduler,
                 notifications_,
                 settings_,
                 clearState_,
                 onboarding_,
                 helper_,
                 monitor_,
                 nudges_,
                 hotkeys_,
                 launchAtLogin_,
                 suspendedApps_,
                 updater_,
                 platform.appearance(),
                 statusItem_,
                 popover_,
                 polish_,
                 desktopActions_,
                 onboardingWindow_,
                 crashReportWindow_,
                 &edgeGlowBinding_,
                 [this] { buildPopoverContent(); },
                 showAboutBox,
                 std::move(options.quit),
                 std::move(options.buildNumber),
                 options.env}),
      startupHelper_(helper_),
      startupItems_({scheduler, startupWorker_, platform.defaults(),
                     startup::StartupSources::forLinux(options.autostartFolder,
                                                       platform.homeFolder(), options.env),
                     platform.installedApps(), platform.runningApps(), platform.scanProcesses(),
                     platform.processRunner(), startupHelper_,
                     [this] { return monitor_.lastProcesses(); },
                     [this] { desktopActions_.openStartupApplications(); }}) {}

Services::~Services() = default;

std::unique_ptr<QWidget> Services::makeSettingsView(core::VelmoSettingsTab tab) {
    windows::SettingsViewDependencies deps{kit_,
                                           notifications_,
                                           settings_,
                                           helper_,
                                           updater_,
                                           hotkeys_,
                                           diagnostics_,
                                           platform_.desktop(),
                                           platform_.announcer(),
                                           platform_.haptics(),
                                           [this] { delegate_.requestTermination(); },
                                           windows::SettingsLinks::forThisBuild(),
                                           sneakyAppsTab()};
    return std::make_unique<windows::VelmoSettingsView>(std::move(deps), tab);
}

windows::SneakyAppsTabContent Services::sneakyAppsTab() {
    using startup::StartupItemService;
    windows::SneakyAppsTabContent tab;
    tab.makeBody = [this]() -> std::unique_ptr<QWidget> {
        return std::make_unique<startup::StartupAppsView>(startup::StartupAppsView::Dependencies{
            kit_, startupItems_, platform_.defaults(), scheduler_, startupConfirmations_,
            startupIcons_});
    };
    // The undo toast above the helper toast.
    tab.toasts.push_back(windows::toastFeed(
        startupItems_.pendingUndo, [this](const StartupItemService::UndoAction& action) {
            return new startup::UndoToastView(kit_, scheduler_, startupItems_,
                                              platform_.announcer(), action);
        }));
    tab.toasts.push_back(
        windows::toastFeed(startupItems_.helperUnavailable,
                           [this](const StartupItemService::HelperUnavailable& state) {
                               return new startup::HelperUnavailableToast(
                                   kit_, scheduler_, startupItems_, platform_.announcer(), state);
                           }));
    return tab;
}

void Services::buildPopoverContent() {
    // The view tells its model each time it is shown; the model posts the size it wants.
    auto view =
        std::make_unique<popover::PopoverView>(kit_, popoverModel_, popoverHost_.translucent());
    popover::PopoverView* content = view.get();
    popoverHost_.setCompositorHandler(
        [content](bool translucent) { content->setCompositorRunning(translucent); });
    popoverHost_.setContent(std::move(view));
}

} // namespace velmo::app
