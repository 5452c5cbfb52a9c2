/*
 * Drives the app from launch to quit. applicationDidFinishLaunching wires the tray item, starts
 * the monitor and the helper check, subscribes to published state, registers the hot key and shows
 * onboarding while it is unfinished. Subscriptions live in bag_. Callbacks that may run later
 * carry a lifetime_ token and check it before touching the delegate. requestTermination runs once:
 * it resumes suspended apps, stops the timer, drops the subscriptions, cancels the crash check and
 * then calls quit.
 */
#include "app/AppDelegate.h"

#include "app/EdgeGlowSwitch.h"
#include "app/PopoverChoreography.h"
#include "app/StatusItemController.h"
#include "app/StatusMenu.h"
#include "core/AppSettings.h"
#include "core/ClearState.h"
#include "core/CrashReportPresenter.h"
#include "core/NotificationNames.h"
#include "core/OnboardingFlowState.h"
#include "core/OnboardingPresenter.h"
#include "core/StateKeys.h"
#include "helperclient/HelperManager.h"
#include "monitor/SystemMonitor.h"
#include "platform/AppearanceSource.h"
#include "runtime/NotificationCenter.h"
#include "shell/DesktopActions.h"
#include "shell/GlobalHotkeyManager.h"
#include "shell/LaunchAtLoginManager.h"
#include "shell/NudgeNotifier.h"
#include "shell/PolishActions.h"
#include "shell/SuspendedAppsManager.h"
#include "shell/UpdaterManager.h"

#include <QGuiApplication>

namespace velmo::app {
namespace {

// A handler that lets the replayed current value pass by and takes every later one.
template <class T> std::function<void(const T&)> laterValues(std::function<void(const T&)> fn) {
    // The flag is shared, so every copy of the handler skips only the first call between them. For
    // example, the replayed combo "ctrl+alt+c" is dropped, and the next combo set runs fn.
    return [fn = std::move(fn), first = std::make_shared<bool>(true)](const T& v) {
        if (std::exchange(*first, false)) {
            return;
        }
        fn(v);
    };
}

} // namespace

AppDelegate::AppDelegate(Dependencies deps) : deps_(std::move(deps)) {}

AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationDidFinishLaunching() {
    auto& d = deps_;
    // The preview flag is set and the step refreshed before anything below reads the onboarding
    // state.
    if (core::previewOnboardingRequested(d.env)) {
        d.onboarding.previewForce = true;
        d.onboarding.refreshStep();
    }
    d.statusItem.setUp([this](bool controlHeld) { handleStatusClick(controlHeld); },
                       [this] { return statusMenu(); });
    updateStatusIcon();
    // The popover (270 × 280 until its content asks for a size) was built with the services.
    d.monitor.refresh();
    d.monitor.startTimer();
    d.helper.lastError.set(std::nullopt);
    d.helper.refreshStatus();
    // recordBuild runs as an argument, so this build's number is stored before the check starts.
    // The returned task is not kept, and the coroutine guards itself with the token.
    checkHelperAtLaunch(this, lifetime_.token(), recordBuild());
    observeApplication();
    // Nudge authorisation is asked only after onboarding is completed; a missing key counts as not
    // completed.
    if (d.settings.defaults().boolValue(core::kHasCompletedOnboardingKey).value_or(false)) {
        d.nudges.requestAuthorization();
    }
    observeSystemState();
    observeMemoryPressure();
    observeSettings();
    // The current combo is registered here. observeSettings skips the replayed value, so the combo
    // is not registered twice.
    d.hotkeys.registerCombo(d.settings.globalHotkeyCombo.get(), hotkeyTrigger());
    applyEdgeGlow(d.settings.edgeGlow.get());
    d.launchAtLogin.sync();
    d.onboarding.refreshStep();
    if (d.buildPopoverContent) {
        d.buildPopoverContent();
    }
    if (!d.onboarding.isFinished()) {
        d.onboardingWindow.show();
    }
    scheduleCrashReportCheck();
}

bool AppDelegate::recordBuild() {
    auto& defaults = deps_.settings.defaults();
    // A missing key reads as empty, so the first launch ever returns false.
    const std::string stored = defaults.string(core::kLastLaunchedBuildKey).value_or("");
    defaults.set(core::kLastLaunchedBuildKey, runtime::DefaultsValue(deps_.buildNumber));
    // For example, stored "41" with ours "42" gives true; stored "42" gives false; nothing stored
    // gives false.
    return !stored.empty() && stored != deps_.buildNumber;
}

runtime::Task<> AppDelegate::checkHelperAtLaunch(AppDelegate* self, runtime::CancelToken alive,
                                                 bool buildChanged) {
    auto& helper = self->deps_.helper;
    // While it runs, a stale helper's approval only logs: the user did not ask for a prompt.
    helper.setLaunchCheckRunning(true);
    co_await helper.reinstallIfStale(buildChanged);
    // Each await may outlast the delegate, so the token is checked after each one before self is
    // touched again.
    if (!alive) {
        co_return;
    }
    bool answered = co_await helper.pingWithTimeout(kPingSeconds);
    if (!alive) {
        co_return;
    }
    // On no answer it waits 3 s, reinstalls as if the build had changed, and pings again for up to
    // 2 s. Only a second silence tells the user the helper is broken.
    if (!answered) {
        co_await self->deps_.scheduler.sleep(kHelperRetryDelay, alive);
        if (!alive) {
            co_return;
        }
        co_await helper.reinstallIfStale(true);
        if (!alive) {
            co_return;
        }
        answered = co_await helper.pingWithTimeout(kPingSeconds);
        if (!alive) {
            co_return;
        }
        if (!answered) {
            self->deps_.nudges.notifyHelperBroken();
        }
    }
    helper.setLaunchCheckRunning(false);
}

void AppDelegate::observeApplication() {
    // The cast is null when the app is not a GUI application; then nothing is observed.
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (app == nullptr) {
        return;
    }
    // With context_ as the receiver, the connections end when the delegate and its member are
    // destroyed.
    QObject::connect(app, &QGuiApplication::applicationStateChanged, &context_,
                     [this](Qt::ApplicationState state) {
                         // The helper's status is refreshed each time the app becomes active
                         // again.
                         if (state == Qt::ApplicationActive) {
                             deps_.helper.refreshStatus();
                         }
                     });
    // The session is ending: leave as a quit would, with nothing left stopped.
    QObject::connect(app, &QGuiApplication::commitDataRequest, &context_,
                     [this] { requestTermination(); });
}

void AppDelegate::observeSystemState() {
    // The dial and the nudge follow the ring, which every pass publishes once, after the
    // samples it is worked out from.
    bag_ += deps_.monitor.ringProgress.subscribe([this](const double&) { systemStateChanged(); });
    bag_ += deps_.clearState.calmIntensity.subscribe([this](const double&) { updateStatusIcon(); });
    bag_ += deps_.appearance.subscribe([this](bool) { updateStatusIcon(); });
    bag_ += deps_.onboarding.step.subscribe(
        [this](const core::OnboardingFlowState::Step&) { updateStatusIcon(); });
    // Other parts of the app ask the popover to close, or to take a new size, through these
    // notifications.
    bag_ += deps_.notifications.observe(core::kVelmoClosePopover,
                                        [this](const std::any&) { deps_.popover.requestClose(); });
    bag_ += deps_.notifications.observe<core::PopoverSize>(
        core::kVelmoPopoverSize,
        [this](const core::PopoverSize& size) { deps_.popover.onPopoverSize(size); });
}

void AppDelegate::systemStateChanged() {
    updateStatusIcon();
    // The ring as it stands, which is what the dial just drew: when two passes publish before
    // this runs, the nudge, like the dial, sees only the later value.
    deps_.nudges.evaluate(deps_.monitor.ringProgress.get(), deps_.settings);
}

void AppDelegate::observeMemoryPressure() {
    // Every memory sample goes to the polish actions, which decide whether pressure warrants a
    // refresh.
    bag_ += deps_.monitor.memory.subscribe(
        [this](const monitor::MemorySnapshot& s) { deps_.polish.onMemorySample(s); });
}

void AppDelegate::observeSettings() {
    auto& s = deps_.settings;
    // The launch registered the current combo already; only a new one replaces it.
    bag_ += s.globalHotkeyCombo.subscribe(laterValues<std::string>(
        [this](const std::string& combo) { deps_.hotkeys.registerCombo(combo, hotkeyTrigger()); }));
    // This handler is not wrapped in laterValues: replaying true after the launch's applyEdgeGlow
    // finds the glow enabled and does nothing.
    bag_ += s.edgeGlow.subscribe([this](const bool& on) { applyEdgeGlow(on); });
    bag_ += s.launchAtLogin.subscribe(
        laterValues<bool>([this](const bool& on) { deps_.launchAtLogin.apply(on); }));
}

std::function<void()> AppDelegate::hotkeyTrigger() {
    // The hot-key manager may call this after the delegate is gone; the token turns such a call
    // into nothing.
    return [this, alive = lifetime_.token()] {
        if (alive) {
            deps_.polish.clearNow();
        }
    };
}

void AppDelegate::applyEdgeGlow(bool on) {
    auto* glow = deps_.edgeGlow;
    if (glow == nullptr) {
        return;
    }
    // Off always stops the glow. On enables it only when it is not already enabled, so repeated
    // true values never enable it twice.
    if (!on) {
        glow->stop();
    } else if (!glow->enabled()) {
        glow->enable();
    }
}

void AppDelegate::scheduleCrashReportCheck() {
    // Only once onboarding is over, and nothing catches up later in this run.
    if (!deps_.onboarding.isFinished()) {
        return;
    }
    // Kept in crashCheck_ so finishTermination can cancel it; otherwise it fires 500 ms after
    // launch.
    crashCheck_ = deps_.scheduler.after(kCrashReportDelay,
                                        [this] { deps_.crashReports.showPendingReport(); });
}

void AppDelegate::updateStatusIcon() {
    deps_.statusItem.update();
}

void AppDelegate::handleStatusClick(bool controlHeld) {
    // The popover says for itself what it did with a click.
    const auto told = [this](const char* what) {
        if (deps_.diagnosticsLog) {
            deps_.diagnosticsLog(std::string("tray click ") + what);
        }
    };
    // Control opens the menu even while onboarding is showing.
    if (controlHeld) {
        told("with Control: the menu");
        deps_.statusItem.popUpMenu();
        return;
    }
    if (deps_.onboardingWindow.hasOpenWindow()) {
        told("brought the onboarding window forward");
        deps_.onboardingWindow.bringToFront();
        return;
    }
    // The step is refreshed first, so an onboarding finished a moment ago goes straight to the
    // popover.
    deps_.onboarding.refreshStep();
    if (!deps_.onboarding.isFinished()) {
        told("opened onboarding");
        deps_.onboardingWindow.show();
        return;
    }
    deps_.popover.toggle();
}

std::vector<platform::StatusMenuItem> AppDelegate::statusMenu() {
    auto alive = lifetime_.token();
    // Each menu action checks the token first, so an item chosen after the delegate's lifetime has
    // ended does nothing.
    const auto guarded = [alive](std::function<void()> fn) {
        return [alive, fn = std::move(fn)] {
            if (alive) {
                fn();
            }
        };
    };
    auto& desktop = deps_.desktopActions;
    StatusMenuActions actions{
        guarded([this] { deps_.polish.clearNow(); }),
        guarded([&desktop] { desktop.restartPanel(); }),
        guarded([&desktop] { desktop.restartFiles(); }),
        guarded([this] { deps_.updater.checkForUpdates(); }),
        guarded([&desktop] { desktop.openStartupApplications(); }),
        guarded([this] {
            if (deps_.showAbout) {
                deps_.showAbout();
            }
        }),
        guarded([this] { requestTermination(); }),
    };
    return app::statusMenu(actions, deps_.updater.isConfigured(), desktop.canRestartPanel());
}

void AppDelegate::requestTermination() {
    // A second request, such as SIGTERM after the session's end, returns at once.
    if (std::exchange(terminating_, true)) {
        return;
    }
    if (!deps_.suspendedApps.suspendedPIDs.get().empty()) {
        // Nothing we stopped may stay frozen after we are gone.
        deps_.suspendedApps.resumeAll();
    }
    finishTermination();
}

void AppDelegate::finishTermination() {
    // The timer stops first, so no new samples reach handlers while the bag is cleared. quit runs
    // last.
    deps_.monitor.stopTimer();
    bag_.clear();
    crashCheck_.cancel();
    if (deps_.quit) {
        deps_.quit();
    }
}

} // namespace velmo::app
