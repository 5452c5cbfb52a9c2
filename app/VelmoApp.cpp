#include "app/VelmoApp.h"

#include "design/Icons.h"
#include "runtime/Log.h"

namespace velmo::app {

VelmoApp::VelmoApp(int& argc, char** argv)
    : app_(argc, argv), signals_([] { QApplication::quit(); }) {
    QApplication::setApplicationName("Velmo");
    QApplication::setOrganizationDomain("qv.com");
    QApplication::setDesktopFileName("com.qv.velmo");
    QApplication::setWindowIcon(design::IconBook::appIcon());
    QApplication::setQuitOnLastWindowClosed(false);
}

void VelmoApp::setTerminationHandler(std::function<void()> handler) {
    signals_.setHandler(std::move(handler));
}

int VelmoApp::run() {
    runtime::Log::info(runtime::logcat::app, "Velmo started");
    return QApplication::exec();
}

} // namespace velmo::app
