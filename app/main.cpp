#include "app/BuildConfig.h"
#include "app/Services.h"
#include "app/SingleInstance.h"
#include "app/VelmoApp.h"
#include "diagnostics/Diagnostics.h"
#include "platform/linux/LinuxPlatform.h"
#include "runtime/JournalLog.h"
#include "runtime/Log.h"
#include "runtime/QtScheduler.h"
#include "runtime/XdgPaths.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <cstdlib>

namespace {

bool isSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

bool hasDisplay() {
    return isSet("DISPLAY") || isSet("WAYLAND_DISPLAY") || isSet("QT_QPA_PLATFORM");
}

// In a Wayland session our windows go through XWayland when it is there, so the popover can be
// placed by the tray and the overlays drawn; a platform the user chose stays.
void preferXWayland() {
    if (!isSet("QT_QPA_PLATFORM") && isSet("WAYLAND_DISPLAY") && isSet("DISPLAY")) {
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    }
}

} // namespace

int main(int argc, char** argv) {
    using namespace velmo;
    runtime::Log::setOutput(runtime::journalOutput("velmo"));
    // Without a display the toolkit would abort; say why and stop instead.
    if (!hasDisplay()) {
        runtime::Log::error(runtime::logcat::app, "no display: Velmo runs in a desktop session");
        return 1;
    }
    preferXWayland();
    app::VelmoApp app(argc, argv);
    if (app::SingleInstance::claim(QDBusConnection::sessionBus()) ==
        app::SingleInstance::Claim::alreadyRunning) {
        runtime::Log::info(runtime::logcat::app, "Velmo is already running");
        return 0;
    }
    runtime::QtScheduler scheduler;
    platform::LinuxPlatform platform(scheduler, app::linuxPlatformConfig());
    // Crash capture goes in before any service is built, so a failure there still leaves a
    // report.
    diagnostics::Diagnostics diagnostics(scheduler, platform.desktop(),
                                         diagnostics::Diagnostics::optionsFor(runtime::XdgPaths{}));
    diagnostics.install();
    int status = 0;
    {
        app::Services services(scheduler, platform, diagnostics);
        app.setTerminationHandler([&services] { services.delegate().requestTermination(); });
        services.delegate().applicationDidFinishLaunching();
        status = app.run();
        app.setTerminationHandler([] {});
    }
    // Tasks still waiting when the loop ended were told to stop as their owners went; they end
    // on a pass of their own, which only the loop gives them.
    QCoreApplication::sendPostedEvents();
    return status;
}
