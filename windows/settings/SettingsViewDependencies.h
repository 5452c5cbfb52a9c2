#pragma once

#include "windows/settings/SettingsLinks.h"
#include "windows/settings/SettingsToastStack.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

namespace velmo::core {
class AppSettings;
class HotkeyRecordingGate;
} // namespace velmo::core
namespace velmo::design {
class Kit;
}
namespace velmo::diagnostics {
class Diagnostics;
}
namespace velmo::helperclient {
class HelperManager;
}
namespace velmo::platform {
class Announcer;
class Desktop;
class Haptics;
} // namespace velmo::platform
namespace velmo::runtime {
class NotificationCenter;
}
namespace velmo::shell {
class UpdaterManager;
}

namespace velmo::windows {

// What the Sneaky Apps tab shows. The composition root fills it from the startup-apps screen
// and the startup items' service; left empty, the tab shows an empty body and no toasts.
struct SneakyAppsTabContent {
    // The tab's body, built afresh each time the tab is selected; the view owns it from then.
    std::function<std::unique_ptr<QWidget>()> makeBody;
    // The toasts over the body, top to bottom: the undo toast, then the helper toast.
    std::vector<ToastFeed> toasts;
};

// Everything the settings view reads or acts on, wired by the composition root.
struct SettingsViewDependencies {
    design::Kit& kit;
    runtime::NotificationCenter& notifications;
    core::AppSettings& settings;
    helperclient::HelperManager& helper;
    shell::UpdaterManager& updater;
    // The global hot key, which stands aside while the shortcut is being recorded.
    core::HotkeyRecordingGate& hotkeyGate;
    diagnostics::Diagnostics& diagnostics;
    platform::Desktop& desktop;
    platform::Announcer& announcer;
    // Whether the machine has haptics, and so a haptic setting worth showing.
    const platform::Haptics& haptics;
    // Quits the app the shell's way: apps Velmo paused are resumed first.
    std::function<void()> requestTermination;
    SettingsLinks links = SettingsLinks::forThisBuild();
    SneakyAppsTabContent sneakyApps;
};

} // namespace velmo::windows
