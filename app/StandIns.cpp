#include "app/StandIns.h"

#include "runtime/Log.h"

namespace velmo::app {

using runtime::Log;
using runtime::logcat::app;

void StandInOnboardingWindow::bringToFront() {
    Log::info(app, "onboarding window: bring to front (not built yet)");
}

void StandInOnboardingWindow::show() {
    Log::info(app, "onboarding window: show (not built yet)");
}

void StandInCrashReportWindow::showPendingReport() {
    Log::info(app, "crash-report window: show pending report (not built yet)");
}

} // namespace velmo::app
