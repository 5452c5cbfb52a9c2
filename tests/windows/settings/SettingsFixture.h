#pragma once

#include "core/AppSettings.h"
#include "diagnostics/Diagnostics.h"
#include "helperclient/HelperManager.h"
#include "platform/fake/FakePlatform.h"
#include "runtime/NotificationCenter.h"
#include "shell/GlobalHotkeyManager.h"
#include "shell/UpdaterManager.h"
#include "tests/design/KitFixture.h"
#include "tests/support/TempDir.h"
#include "windows/settings/VelmoSettingsView.h"

#include <memory>

namespace velmo::windows::testing {

// The settings view over the shell's real services on a machine in memory, in virtual time.
struct SettingsFixture : design::testing::KitFixture {
    test::TempDir dir;
    platform::FakePlatform platform{sched};
    runtime::NotificationCenter notifications{sched};
    core::AppSettings settings{platform.defaults(), sched};
    helperclient::HelperManager helper{sched, platform.connectorFake, platform.registryFake,
                                       platform.runnerFake, helperOptions()};
    shell::GlobalHotkeyManager hotkeys{sched, platform.hotkeyFake, settings};
    diagnostics::Diagnostics diagnostics{sched, platform.desktopFake, diagnosticsOptions()};
    std::unique_ptr<shell::UpdaterManager> updater = makeUpdater(false);
    int terminationRequests = 0;
    // A build that names every address; a test may take them away.
    SettingsLinks links{"https://velmo.invalid/feedback", "https://velmo.invalid/",
                        "velmo.invalid"};
    SneakyAppsTabContent sneakyApps;

    static helperclient::HelperManagerOptions helperOptions();
    diagnostics::Diagnostics::Options diagnosticsOptions() const;
    std::unique_ptr<shell::UpdaterManager> makeUpdater(bool configured);

    // Lets animations run to rest and Qt lay out what changed.
    void settle();
    SettingsViewDependencies dependencies();
    // A view on `tab`, at rest, laid out at its fixed size.
    std::unique_ptr<VelmoSettingsView> makeView(core::VelmoSettingsTab tab);
};

} // namespace velmo::windows::testing
