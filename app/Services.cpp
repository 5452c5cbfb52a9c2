#include "app/Services.h"

#include "app/BuildConfig.h"
#include "core/BuildInfo.h"
#include "diagnostics/Diagnostics.h"
#include "platform/Platform.h"

namespace velmo::app {

Services::Services(runtime::Scheduler& scheduler, platform::Platform& platform,
                   diagnostics::Diagnostics& diagnostics)
    : scheduler_(scheduler), platform_(platform), diagnostics_(diagnostics),
      notifications_(scheduler), settings_(platform.defaults(), scheduler), clearState_(scheduler),
      helper_(scheduler, platform.helperConnector(), platform.serviceRegistry(),
              platform.processRunner(), helperManagerOptions()),
      idleTracker_(scheduler, platform.runningApps(), platform.defaults()),
      monitor_(scheduler,
               monitor::MonitorSources{platform.memory(), platform.cpu(), platform.thermal(),
                                       platform.processes(), platform.runningApps(),
                                       platform.installedApps()},
               idleTracker_, settings_.idleThresholdMinutes.published(), platform.homeFolder()),
      nudges_({scheduler, platform.notifier(), helper_, platform.audioProbe(), settings_,
               [this] { monitor_.refresh(); }}),
      quitter_(platform.runningApps()), suspendedApps_(scheduler, platform.runningApps()),
      launchAtLogin_(platform.loginItem(), settings_),
      hotkeys_(scheduler, platform.hotkeyBackend(), settings_),
      updateWindow_(platform.desktop(), std::string(core::buildVersion())),
      updater_({scheduler, platform.defaults(), platform.updateChecker(), &updateWindow_,
                [this](std::string_view level, std::string_view message) {
                    diagnostics_.log(level, message);
                }}) {}

} // namespace velmo::app
