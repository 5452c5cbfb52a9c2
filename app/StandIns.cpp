#include "app/StandIns.h"

#include "runtime/Log.h"

namespace velmo::app {

using runtime::Log;
using runtime::logcat::app;

void StandInCrashReportWindow::showPendingReport() {
    Log::info(app, "crash-report window: show pending report (not built yet)");
}

} // namespace velmo::app
