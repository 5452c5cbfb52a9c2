#include "app/VelmoApp.h"
#include "runtime/Log.h"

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
    velmo::runtime::Log::setIdentifier("velmo");
    // Without a display the toolkit would abort; say why and stop instead.
    if (!hasDisplay()) {
        velmo::runtime::Log::error(velmo::runtime::logcat::app,
                                   "no display: Velmo runs in a desktop session");
        return 1;
    }
    velmo::app::VelmoApp app(argc, argv);
    return app.run();
}
