/*
 * Builds the app's services and an app delegate over a journalling fake platform, with a manual
 * scheduler standing in for time. Member order is construction order, so the temporary folder,
 * scheduler, platform and diagnostics exist before the services and delegate that use them. The
 * delegate is declared last, so it is destroyed first. The onboarding, crash report and glow fakes
 * record their calls as journal notes that tests read back for order and counts. Tests call build
 * for services and a delegate, or launch to also run the launch step and drain pending work.
 */
#pragma once

#include "app/AppDelegate.h"
#include "app/EdgeGlowSwitch.h"
#include "app/Services.h"
#include "core/CrashReportPresenter.h"
#include "core/OnboardingPresenter.h"
#include "core/StateKeys.h"
#include "diagnostics/Diagnostics.h"
#include "runtime/ManualScheduler.h"
#include "tests/app/JournalPlatform.h"
#include "tests/support/TempDir.h"

#include <map>

namespace velmo::test {

// The app's services over the journalled fake machine, in virtual time, with a delegate whose
// windows and glow are fakes that write to the same journal.
struct LaunchRig {
    // hasOpenWindow reports the open flag, which only a test changes. show and bringToFront only
    // write a note.
    struct Onboarding final : core::OnboardingPresenter {
        // Stays null until build points it at the platform, so none of these methods may run
        // before build.
        JournalPlatform* p = nullptr;
        bool open = false;
        bool hasOpenWindow() const override { return open; }
        void bringToFront() override { p->note("onboarding to front"); }
        void show() override { p->note("onboarding shown"); }
    };
    struct CrashReports final : core::CrashReportPresenter {
        JournalPlatform* p = nullptr;
        void showPendingReport() override { p->note("crash report check"); }
    };
    // Keeps its own state, so enabled reflects the last enable or stop. Each call writes exactly
    // one note, which lets tests count toggles.
    struct Glow final : app::EdgeGlowSwitch {
        JournalPlatform* p = nullptr;
        bool on = false;
        bool enabled() const override { return on; }
        void enable() override {
            on = true;
            p->note("edge glow on");
        }
        void stop() override {
            on = false;
            p->note("edge glow off");
        }
    };

    TempDir dir;
    runtime::ManualScheduler sched;
    // Takes sched, so sched must be declared above it.
    JournalPlatform platform{sched};
    // diagnosticsOptions reads dir, so dir must already be constructed when this member
    // initialises.
    diagnostics::Diagnostics diagnostics{sched, platform.desktop(), diagnosticsOptions()};
    // The Env function reads this map on each call, so a test may change it between launches.
    std::map<std::string, std::string> env;
    int quits = 0;
    std::unique_ptr<app::Services> services;
    Onboarding onboardingWindow;
    CrashReports crashReports;
    Glow glow;
    std::unique_ptr<app::AppDelegate> delegate;

    diagnostics::Diagnostics::Options diagnosticsOptions() const {
        diagnostics::Diagnostics::Options o;
        o.logFolder = dir.file("log");
        o.crashReportsFolder = dir.file("reports");
        return o;
    }

    // Both onboarding flags set: the popover, not onboarding, answers the tray.
    void finishOnboarding() {
        platform.fake.defaultsFake.set(core::kHasCompletedOnboardingKey, true);
        platform.fake.defaultsFake.set(core::kHasSeenDoneScreenKey, true);
    }

    // The lambda looks up env on every call: a missing name gives nullopt, while a name set to ""
    // gives an engaged empty string.
    app::AppDelegate::Env envFunction() {
        return [this](const char* name) -> std::optional<std::string> {
            const auto it = env.find(name);
            return it == env.end() ? std::nullopt : std::optional<std::string>(it->second);
        };
    }

    // Builds the services (reading the stored settings now) and a delegate over them.
    app::AppDelegate& build(std::string buildNumber = "42") {
        // Wires each fake to the journal before the delegate can call it.
        onboardingWindow.p = crashReports.p = glow.p = &platform;
        // The delegate holds references into the services, so it goes first; reversing these two
        // resets would briefly leave it over destroyed objects.
        delegate.reset();
        services.reset();
        // The services' quit bumps the same quits counter as the delegate's, so a test sees a quit
        // from either path.
        services = std::make_unique<app::Services>(
            sched, platform, diagnostics,
            app::ServicesOptions{.quit = [this] { ++quits; },
                                 .buildNumber = buildNumber,
                                 .env = envFunction(),
                                 .autostartFolder = dir.file("auto"),
                                 .crashMail = {}});
        auto& s = *services;
        // Most dependencies are references into the services just built. Appearance comes straight
        // from the platform, and the windows and glow come from this rig's fakes.
        delegate = std::make_unique<app::AppDelegate>(app::AppDelegate::Dependencies{
            .scheduler = sched,
            .notifications = s.notifications(),
            .settings = s.settings(),
            .clearState = s.clearState(),
            .onboarding = s.onboarding(),
            .helper = s.helper(),
            .monitor = s.monitor(),
            .nudges = s.nudges(),
            .hotkeys = s.hotkeys(),
            .launchAtLogin = s.launchAtLogin(),
            .suspendedApps = s.suspendedApps(),
            .updater = s.updater(),
            .appearance = platform.appearance(),
            .statusItem = s.statusItem(),
            .popover = s.popover(),
            .polish = s.polish(),
            .desktopActions = s.desktopActions(),
            .onboardingWindow = onboardingWindow,
            .crashReports = crashReports,
            .edgeGlow = &glow,
            .buildPopoverContent = [this] { platform.note("popover content"); },
            .showAbout = [this] { platform.note("about"); },
            .quit = [this] { ++quits; },
            .buildNumber = buildNumber,
            .env = envFunction(),
            .diagnosticsLog = {}});
        return *delegate;
    }

    // After the launch step, runPending runs only work already queued; anything timed later needs
    // sched.advance.
    app::AppDelegate& launch(std::string buildNumber = "42") {
        auto& d = build(std::move(buildNumber));
        d.applicationDidFinishLaunching();
        sched.runPending();
        return d;
    }
};

} // namespace velmo::test
