#pragma once

#include "app/UpdateWindow.h"
#include "core/AppSettings.h"
#include "core/ClearState.h"
#include "diagnostics/Diagnostics.h"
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
#include "shell/GlobalHotkeyManager.h"
#include "shell/LaunchAtLoginManager.h"
#include "shell/UpdaterManager.h"

#include <memory>

namespace velmo::app {

// The composition root: every shared service is built here once and handed on by reference.
class Services {
public:
    Services();

    runtime::XdgPaths paths;
    runtime::QtScheduler scheduler;
    platform::LinuxDesktop desktop;
    diagnostics::Diagnostics diagnostics{scheduler, desktop,
                                         diagnostics::Diagnostics::optionsFor(paths)};
    // Crash capture goes in before anything else is built, so a failure there still leaves a
    // report.
    bool diagnosticsInstalled = (diagnostics.install(), true);
    runtime::NotificationCenter notifications{scheduler};
    runtime::PlistFileDefaults defaults;
    core::AppSettings settings{defaults, scheduler};
    core::ClearState clearState{scheduler};

    platform::QtProcessRunner processRunner;
    platform::SystemdServiceRegistry serviceRegistry;
    helperclient::UnixSocketConnector helperConnector;
    helperclient::HelperManager helper;

    platform::XdgAutostartLoginItem loginItem;
    shell::LaunchAtLoginManager launchAtLogin{loginItem, settings};
    // X11 key grabs, or the desktop portal under Wayland.
    std::unique_ptr<platform::HotkeyBackend> hotkeyBackend;
    shell::GlobalHotkeyManager hotkeys{scheduler, *hotkeyBackend, settings};
    platform::FreedesktopNotifier notifier;
    // Asks the sound server on a worker thread; idle until asked.
    platform::PulseAudioProbe audioProbe{scheduler};

    // Present only when the build carries an update key.
    std::unique_ptr<platform::QtUpdateTransport> updateTransport;
    std::unique_ptr<platform::HttpsUpdateChecker> updateChecker;
    UpdateWindow updateWindow;
    std::unique_ptr<shell::UpdaterManager> updater;
};

} // namespace velmo::app
