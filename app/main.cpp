#include "app/BuildConfig.h"
#include "app/Services.h"
#include "app/VelmoApp.h"
#include "diagnostics/Diagnostics.h"
#include "platform/linux/LinuxPlatform.h"
#include "runtime/Log.h"
#include "runtime/QtScheduler.h"
#include "runtime/XdgPaths.h"

#include <cstdlib>

namespace {

bool hasDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    using namespace velmo;
    runtime::Log::setIdentifier("velmo");
    // Without a display the toolkit would abort; say why and stop instead.
    if (!hasDisplay()) {
        runtime::Log::error(runtime::logcat::app, "no display: Velmo runs in a desktop session");
        return 1;
    }
    app::VelmoApp app(argc, argv);
    runtime::QtScheduler scheduler;
    platform::LinuxPlatform platform(scheduler, app::linuxPlatformConfig());
    // Crash capture goes in before any service is built, so a failure there still leaves a
    // report.
    diagnostics::Diagnostics diagnostics(scheduler, platform.desktop(),
                                         diagnostics::Diagnostics::optionsFor(runtime::XdgPaths{}));
    diagnostics.install();
    app::Services services(scheduler, platform, diagnostics);
    return app.run();
}
