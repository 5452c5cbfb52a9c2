#pragma once

#include "app/UpdateWindow.h"
#include "app/core/AppSettings.h"
#include "app/core/ClearState.h"
#include "app/core/Diagnostics.h"
#include "app/core/GlobalHotkeyManager.h"
#include "app/core/LaunchAtLoginManager.h"
#include "app/core/UpdaterManager.h"
#include "helperclient/HelperManager.h"
#include "helperclient/UnixSocketConnector.h"
#include "platform/linux/FreedesktopNotifier.h"
#include "platform/linux/HttpsUpdateChecker.h"
#include "platform/linux/LinuxDesktop.h"
#include "platform/linux/PortalHotkeyBackend.h"
#include "platform/linux/PulseAudioProbe.h"
#include "platform/linux/QtProcessRunner.h"
#include "platform/linux/SystemdServiceRegistry.h"
#include "platform/linux/XcbHotkeyBackend.h"
#include "platform/linux/XdgAutostartLoginItem.h"
#include "runtime/NotificationCenter.h"
#include "runtime/PlistFileDefaults.h"
#include "runtime/QtScheduler.h"
#include "runtime/XdgPaths.h"

#include <memory>

namespace velmo::app {

// The composition root: every shared service is built here once and handed on by reference.
class Services {
public:
    Services();

    runtime::XdgPaths paths;
    runtime::QtScheduler scheduler;
    platform::LinuxDesktop desktop;
    Diagnostics diagnostics{scheduler, desktop, Diagnostics::optionsFor(paths)};
    // Crash capture goes in before anything else is built, so a failure there still leaves a
    // report.
    bool diagnosticsInstalled = (diagnostics.install(), true);
    runtime::NotificationCenter notifications{scheduler};
    runtime::PlistFileDefaults defaults;
    AppSettings settings{defaults, scheduler};
    ClearState clearState{scheduler};

    platform::QtProcessRunner processRunner;
    platform::SystemdServiceRegistry serviceRegistry;
    helperclient::UnixSocketConnector helperConnector;
    helperclient::HelperManager helper;

    platform::XdgAutostartLoginItem loginItem;
    LaunchAtLoginManager launchAtLogin{loginItem, settings};
    // X11 key grabs, or the desktop portal under Wayland.
    std::unique_ptr<platform::HotkeyBackend> hotkeyBackend;
    GlobalHotkeyManager hotkeys{scheduler, *hotkeyBackend, settings};
    platform::FreedesktopNotifier notifier;
    // Asks the sound server on a worker thread; idle until asked.
    platform::PulseAudioProbe audioProbe;

    // Present only when the build carries an update key.
    std::unique_ptr<platform::QtUpdateTransport> updateTransport;
    std::unique_ptr<platform::HttpsUpdateChecker> updateChecker;
    UpdateWindow updateWindow;
    std::unique_ptr<UpdaterManager> updater;
};

} // namespace velmo::app
