/*
 * Builds every long-lived service of the application in one constructor and wires each to the
 * others, by reference and by callbacks that capture this. Members are built in the order the
 * header declares them, not in the order of the initializer list, so a dependency set may only
 * name members declared earlier; a lambda may name any member, because it runs after construction.
 * Helper methods assemble the larger dependency structs. The popover's content and each settings
 * view are built later, on demand, through callbacks handed to the delegate and to the settings
 * window controller.
 */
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
#include "windows/settings/VelmoSettingsView.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <cstdlib>

namespace velmo::app {
namespace {

// Reads the live process environment: an unset variable gives nullopt, while a set one, even an
// empty one, gives its value copied into a string.
std::optional<std::string> processEnv(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
}

// Starts the command without waiting for it or keeping a handle to it; the result is true only if
// Qt could start the process.
bool launchDetached(const shell::DesktopCommand& c) {
    QStringList args;
    for (const auto& a : c.arguments) {
        args << QString::fromStdString(a);
    }
    return QProcess::startDetached(QString::fromStdString(c.program), args);
}

} // namespace

// Everything here comes from the real process. quit ends the Qt main loop, the build number and
// crash mail come from this build, env reads getenv at each call, and the autostart folder is
// resolved once, at this call, from the XDG paths.
ServicesOptions ServicesOptions::forThisProcess() {
    return {.quit = [] { QCoreApplication::quit(); },
            .buildNumber = std::string(core::buildNumber()),
            .env = processEnv,
            .autostartFolder = runtime::XdgPaths{}.autostartFolder(),
            .crashMail = crashreport::CrashReporter::mailOfThisBuild()};
}

// Initializers run in the header's declaration order: for example, cadence_ is built after
// monitor_, and updater_ after updateWindow_, whose address it keeps. options arrives by value and
// several initializers read it. popoverHost_, desktopActions_, delegate_ and startupItems_ each
// take a copy of env, while delegateDependencies moves quit and buildNumber out, so no initializer
// after delegate_ may read those two.
Services::Services(runtime::Scheduler& scheduler, platform::Platform& platform,
                   diagnostics::Diagnostics& diagnostics, ServicesOptions options)
    : scheduler_(scheduler), platform_(platform), diagnostics_(diagnostics),
      notifications_(scheduler), settings_(platform.defaults(), scheduler), clearState_(scheduler),
      helper_(scheduler, platform.helperConnector(), platform.serviceRegistry(),
              platform.processRunner(), helperManagerOptions()),
      idleTracker_(scheduler, platform.runningApps(), platform.defaults()),
      monitor_(scheduler,
               {.memory = platform.memory(),
                .cpu = platform.cpu(),
                .thermal = platform.thermal(),
                .processes = platform.processes(),
                .apps = platform.runningApps(),
                .installed = platform.installedApps()},
               idleTracker_, settings_.idleThresholdMinutes.published(), platform.homeFolder()),
      cadence_(monitor_), polishRoutine_({.helper = helper_,
                                          .audio = platform.audioProbe(),
                                          .refreshMonitor = [this] { monitor_.refresh(); }}),
      nudges_({.scheduler = scheduler,
               .notifier = platform.notifier(),
               .helper = helper_,
               .settings = settings_,
               .polish = polishRoutine_}),
      quitter_(platform.runningApps()), suspendedApps_(scheduler, platform.runningApps()),
      launchAtLogin_(platform.loginItem(), settings_),
      hotkeys_(scheduler, platform.hotkeyBackend(), settings_),
      updateWindow_(platform.desktop(), std::string(core::buildVersion())),
      updater_(updaterDependencies()), animationClock_(scheduler),
      kit_(animationClock_, platform.appearance()), onboarding_(scheduler, platform.defaults()),
      onboardingPreview_(scheduler), statusItem_({.host = platform.statusItem(),
                                                  .ringProgress = monitor_.ringProgress,
                                                  .calmIntensity = clearState_.calmIntensity,
                                                  .onboarding = onboarding_,
                                                  .appearance = platform.appearance()}),
      popoverHost_(platform.statusItem(), platform.compositor(), options.env),
      popover_({.window = popoverHost_,
                .clock = animationClock_,
                .notifications = notifications_,
                .willOpen =
                    [this] {
                        // Opening marks the status item before the monitor's pace changes; closing
                        // undoes the two in the reverse order.
                        statusItem_.setPopoverOpen(true);
                        cadence_.popoverWillOpen();
                    },
                .didOpen = [this] { helper_.refreshStatus(); },
                .didClose =
                    [this] {
                        cadence_.popoverDidClose();
                        statusItem_.setPopoverOpen(false);
                    },
                .log = [this](const std::string& line) { logDiagnostics(line); }}),
      settingsWindow_(notifications_,
                      [this](core::VelmoSettingsTab tab) { return makeSettingsView(tab); }),
      aboutBox_(std::string(core::buildVersion()), std::string(core::buildNumber())),
      polish_({.scheduler = scheduler,
               .settings = settings_,
               .helper = helper_,
               .routine = polishRoutine_,
               .alert = [this](const std::string& text) { alertBox_.show(text); }}),
      desktopActions_(desktopDependencies(options)), onboardingWindow_(onboardingDependencies()),
      crashReporter_(crashreport::CrashReporter::pendingFolderOf(diagnostics), platform.defaults(),
                     platform.desktop(), platform.clipboard(), scheduler, options.crashMail),
      crashReportWindow_(crashReportDependencies()),
      edgeGlow_(kit_, platform.compositor(), platform.screens(), platform.runningApps()),
      edgeGlowBinding_(edgeGlow_, monitor_.ringProgress, clearState_.calmIntensity),
      celebration_(kit_, platform.compositor(), platform.screens()), popoverMonitor_(monitor_),
      celebrationPlayer_(celebration_), popoverModel_(popoverModelDependencies()),
      delegate_(delegateDependencies(options)), startupHelper_(helper_),
      startupItems_(startupDependencies(options)) {}

// Every line logged through the services' own callbacks goes in at info level; the updater alone
// passes its own level.
void Services::logDiagnostics(const std::string& line) {
    diagnostics_.log(diagnostics::Diagnostics::kInfo, line);
}

// The presenter is a pointer to updateWindow_, which is declared before updater_ and so is already
// built; the log callback forwards the updater's level unchanged.
shell::UpdaterManager::Dependencies Services::updaterDependencies() {
    return {.scheduler = scheduler_,
            .defaults = platform_.defaults(),
            .checker = platform_.updateChecker(),
            .presenter = &updateWindow_,
            .diagnosticsLog = [this](std::string_view level, std::string_view message) {
                diagnostics_.log(level, message);
            }};
}

// The environment reader is copied, so desktop actions read the same source as the rest. Launching
// goes through launchDetached, and a program counts as present only if its file exists and is
// executable.
shell::DesktopActions::Dependencies Services::desktopDependencies(const ServicesOptions& options) {
    return {.scheduler = scheduler_,
            .registry = platform_.runningApps(),
            .runner = platform_.processRunner(),
            .desktop = platform_.desktop(),
            .env = options.env,
            .launch = launchDetached,
            .programExists =
                [](const std::string& p) {
                    return QFileInfo(QString::fromStdString(p)).isExecutable();
                },
            .autostartFolder = options.autostartFolder};
}

// The app's own executable path comes from the build configuration; fileExists is left empty here.
windows::OnboardingWindowController::Dependencies Services::onboardingDependencies() {
    return {.kit = kit_,
            .scheduler = scheduler_,
            .flow = onboarding_,
            .preview = onboardingPreview_,
            .helper = helper_,
            .nudges = nudges_,
            .announcer = platform_.announcer(),
            .desktop = platform_.desktop(),
            .appExecutable = VELMO_APP_EXE,
            .fileExists = {}};
}

windows::CrashReportWindowController::Dependencies Services::crashReportDependencies() {
    // No locale or zone of our own: a crash's time reads in the user's.
    return {.kit = kit_,
            .scheduler = scheduler_,
            .reports = crashReporter_,
            .dateLocale = {},
            .dateZone = {}};
}

// Every reference here is to a member declared before popoverModel_, the monitor adapter and the
// celebration player included, so all of them are built by the time the model is.
popover::PopoverModel::Dependencies Services::popoverModelDependencies() {
    return {.scheduler = scheduler_,
            .notifications = notifications_,
            .clock = animationClock_,
            .monitor = popoverMonitor_,
            .helper = helper_,
            .settings = settings_,
            .clearState = clearState_,
            .apps = platform_.runningApps(),
            .quitter = quitter_,
            .settingsWindow = settingsWindow_,
            .routine = polishRoutine_,
            .haptics = platform_.haptics(),
            .celebration = celebrationPlayer_,
            .memory = platform_.memory()};
}

// Takes options by non-const reference because it moves quit and buildNumber out of it; env is
// only copied, since the startup sources still need it. The popover's content is not built here:
// the delegate gets a callback and decides when buildPopoverContent runs.
AppDelegate::Dependencies Services::delegateDependencies(ServicesOptions& options) {
    return {.scheduler = scheduler_,
            .notifications = notifications_,
            .settings = settings_,
            .clearState = clearState_,
            .onboarding = onboarding_,
            .helper = helper_,
            .monitor = monitor_,
            .nudges = nudges_,
            .hotkeys = hotkeys_,
            .launchAtLogin = launchAtLogin_,
            .suspendedApps = suspendedApps_,
            .updater = updater_,
            .appearance = platform_.appearance(),
            .statusItem = statusItem_,
            .popover = popover_,
            .polish = polish_,
            .desktopActions = desktopActions_,
            .onboardingWindow = onboardingWindow_,
            .crashReports = crashReportWindow_,
            .edgeGlow = &edgeGlowBinding_,
            .buildPopoverContent = [this] { buildPopoverContent(); },
            .showAbout = [this] { aboutBox_.show(); },
            .quit = std::move(options.quit),
            .buildNumber = std::move(options.buildNumber),
            .env = options.env,
            .diagnosticsLog = [this](const std::string& line) { logDiagnostics(line); }};
}

// Runs after delegateDependencies, so it reads only autostartFolder and env, which that call
// leaves in place. monitorProcesses asks the monitor for its last readings at each call instead of
// taking a snapshot now. Opening the startup applications goes through desktopActions_, which is
// declared before startupItems_.
startup::StartupItemService::Dependencies
Services::startupDependencies(const ServicesOptions& options) {
    return {.scheduler = scheduler_,
            .worker = startupWorker_,
            .defaults = platform_.defaults(),
            .sources = startup::StartupSources::forLinux(options.autostartFolder,
                                                         platform_.homeFolder(), options.env),
            .installedApps = platform_.installedApps(),
            .runningApps = platform_.runningApps(),
            .processTable = platform_.scanProcesses(),
            .runner = platform_.processRunner(),
            .helper = startupHelper_,
            .monitorProcesses = [this] { return monitor_.lastProcesses(); },
            .openStartupApplications =
                [this](const std::optional<std::string>& entryFile) {
                    desktopActions_.openStartupApplications(entryFile);
                },
            .processTerminator = &platform_.processTerminator()};
}

// Defined here, where every member type is complete. Members are destroyed in reverse declaration
// order, so startupItems_ and delegate_ go before the services they were handed.
Services::~Services() = default;

// Builds a new view, with a fresh Sneaky Apps tab, each time the settings window asks for one;
// termination goes through the delegate rather than quitting directly.
std::unique_ptr<QWidget> Services::makeSettingsView(core::VelmoSettingsTab tab) {
    windows::SettingsViewDependencies deps{
        .kit = kit_,
        .notifications = notifications_,
        .settings = settings_,
        .helper = helper_,
        .updater = updater_,
        .hotkeyGate = hotkeys_,
        .diagnostics = diagnostics_,
        .desktop = platform_.desktop(),
        .announcer = platform_.announcer(),
        .haptics = platform_.haptics(),
        .requestTermination = [this] { delegate_.requestTermination(); },
        .links = windows::SettingsLinks::forThisBuild(),
        .sneakyApps = sneakyAppsTab()};
    return std::make_unique<windows::VelmoSettingsView>(std::move(deps), tab);
}

// makeBody builds a new StartupAppsView at each call, yet every one shares startupIcons_ and
// startupConfirmations_, so icons stay cached across visits. The toast feeds show in the order
// they are pushed.
windows::SneakyAppsTabContent Services::sneakyAppsTab() {
    using startup::StartupItemService;
    windows::SneakyAppsTabContent tab;
    tab.makeBody = [this]() -> std::unique_ptr<QWidget> {
        return std::make_unique<startup::StartupAppsView>(
            startup::StartupAppsView::Dependencies{.kit = kit_,
                                                   .service = startupItems_,
                                                   .defaults = platform_.defaults(),
                                                   .scheduler = scheduler_,
                                                   .confirmations = startupConfirmations_,
                                                   .icons = startupIcons_});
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
    // The view starts from the translucency of the host's last open; before any open that is
    // false.
    popover::PopoverView* content = view.get();
    // The handler is replaced before setContent deletes any previous view, so it never points at a
    // deleted one. open calls it each time, keeping the view in step when the compositor starts or
    // stops.
    popoverHost_.setCompositorHandler(
        [content](bool translucent) { content->setCompositorRunning(translucent); });
    popoverHost_.setContent(std::move(view));
}

} // namespace velmo::app
