#pragma once

#include "helperclient/HelperManager.h"
#include "platform/linux/LinuxPlatform.h"

namespace velmo::app {

// What this build was configured with (installed paths, the update feed), as the services and
// the machine's backends take it.
helperclient::HelperManagerOptions helperManagerOptions();
platform::LinuxPlatformConfig linuxPlatformConfig();

} // namespace velmo::app
