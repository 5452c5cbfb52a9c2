#pragma once

#include "app/core/AppSettings.h"
#include "app/core/ClearState.h"
#include "app/core/Diagnostics.h"
#include "helperclient/HelperManager.h"
#include "helperclient/UnixSocketConnector.h"
#include "platform/linux/LinuxDesktop.h"
#include "platform/linux/QtProcessRunner.h"
#include "platform/linux/SystemdServiceRegistry.h"
#include "runtime/NotificationCenter.h"
#include "runtime/PlistFileDefaults.h"
#include "runtime/QtScheduler.h"
#include "runtime/XdgPaths.h"

namespace velmo::app {

// The composition root: every shared service is built here once and handed on by reference.
class Services {
public:
    Services();

    runtime::XdgPaths paths;
    runtime::QtScheduler scheduler;
    platform::LinuxDesktop desktop;
    Diagnostics diagnostics{scheduler, desktop, Diagnostics::optionsFor(paths)};
    runtime::NotificationCenter notifications{scheduler};
    runtime::PlistFileDefaults defaults;
    AppSettings settings{defaults, scheduler};
    ClearState clearState{scheduler};

    platform::QtProcessRunner processRunner;
    platform::SystemdServiceRegistry serviceRegistry;
    helperclient::UnixSocketConnector helperConnector;
    helperclient::HelperManager helper;
};

} // namespace velmo::app
