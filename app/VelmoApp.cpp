#include "app/VelmoApp.h"

#include "design/Icons.h"
#include "runtime/Log.h"

#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace velmo::app {
namespace {

int gSignalPipe[2] = {-1, -1};

void onTerminationSignal(int) {
    const char c = 1;
    [[maybe_unused]] auto n = ::write(gSignalPipe[1], &c, 1);
}

} // namespace

VelmoApp::VelmoApp(int& argc, char** argv) : app_(argc, argv) {
    QApplication::setApplicationName("Velmo");
    QApplication::setOrganizationDomain("qv.com");
    QApplication::setDesktopFileName("com.qv.velmo");
    QApplication::setWindowIcon(design::IconBook::appIcon());
    QApplication::setQuitOnLastWindowClosed(false);
    watchTerminationSignals();
}

void VelmoApp::watchTerminationSignals() {
    // A signal handler may only write a byte; the main loop does the quitting.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gSignalPipe) != 0) {
        runtime::Log::warning(runtime::logcat::app, "cannot watch termination signals");
        return;
    }
    auto* notifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, &app_);
    QObject::connect(notifier, &QSocketNotifier::activated, &app_, [] {
        char c = 0;
        [[maybe_unused]] auto n = ::read(gSignalPipe[0], &c, 1);
        QApplication::quit();
    });
    struct sigaction sa {};
    sa.sa_handler = onTerminationSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
}

int VelmoApp::run() {
    runtime::Log::info(runtime::logcat::app, "Velmo started");
    return QApplication::exec();
}

} // namespace velmo::app
