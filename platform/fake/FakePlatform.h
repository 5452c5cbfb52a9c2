#pragma once

#include "platform/Platform.h"
#include "platform/fake/FakeAnnouncer.h"
#include "platform/fake/FakeAppearanceSource.h"
#include "platform/fake/FakeAudioProbe.h"
#include "platform/fake/FakeClipboard.h"
#include "platform/fake/FakeCompositor.h"
#include "platform/fake/FakeDesktop.h"
#include "platform/fake/FakeHaptics.h"
#include "platform/fake/FakeHelperConnector.h"
#include "platform/fake/FakeHotkeyBackend.h"
#include "platform/fake/FakeInstalledApps.h"
#include "platform/fake/FakeLoginItem.h"
#include "platform/fake/FakeNotifier.h"
#include "platform/fake/FakeProcessRunner.h"
#include "platform/fake/FakeProcessTerminator.h"
#include "platform/fake/FakeRunningAppRegistry.h"
#include "platform/fake/FakeScreens.h"
#include "platform/fake/FakeServiceRegistry.h"
#include "platform/fake/FakeSources.h"
#include "platform/fake/FakeStatusItemHost.h"
#include "platform/fake/FakeUpdateChecker.h"
#include "runtime/UserDefaults.h"

namespace velmo::platform {

// A machine in memory: every backend a fake that tests script and read back. Updates are off
// unless a test turns them on.
class FakePlatform final : public Platform {
public:
    explicit FakePlatform(runtime::Scheduler& scheduler)
        : runningAppsFake(scheduler), notifierFake(scheduler), appearanceFake(scheduler),
          runnerFake(scheduler), connectorFake(scheduler), screensFake(scheduler) {}

    MemorySource& memory() override { return memoryFake; }
    CpuSource& cpu() override { return cpuFake; }
    ThermalSource& thermal() override { return thermalFake; }
    ProcessSource& processes() override { return processesFake; }
    ProcessSource& scanProcesses() override { return scanProcessesFake; }
    RunningAppRegistry& runningApps() override { return runningAppsFake; }
    ProcessTerminator& processTerminator() override { return terminatorFake; }
    InstalledApps& installedApps() override { return installedAppsFake; }
    AudioProbe& audioProbe() override { return audioFake; }
    Desktop& desktop() override { return desktopFake; }
    Clipboard& clipboard() override { return clipboardFake; }
    Notifier& notifier() override { return notifierFake; }
    HotkeyBackend& hotkeyBackend() override { return hotkeyFake; }
    LoginItem& loginItem() override { return loginItemFake; }
    AppearanceSource& appearance() override { return appearanceFake; }
    Announcer& announcer() override { return announcerFake; }
    Haptics& haptics() override { return hapticsFake; }
    Compositor& compositor() override { return compositorFake; }
    Screens& screens() override { return screensFake; }
    StatusItemHost& statusItem() override { return statusItemFake; }
    ProcessRunner& processRunner() override { return runnerFake; }
    ServiceRegistry& serviceRegistry() override { return registryFake; }
    HelperConnector& helperConnector() override { return connectorFake; }
    UpdateChecker* updateChecker() override { return updatesConfigured ? &updatesFake : nullptr; }
    runtime::UserDefaults& defaults() override { return defaultsFake; }
    std::string homeFolder() const override { return home; }

    FakeMemorySource memoryFake;
    FakeCpuSource cpuFake;
    FakeThermalSource thermalFake;
    FakeProcessSource processesFake;
    FakeProcessSource scanProcessesFake;
    FakeRunningAppRegistry runningAppsFake;
    // Ends the processes of the startup scan's table, which is where they were seen.
    FakeProcessTerminator terminatorFake{scanProcessesFake};
    FakeInstalledApps installedAppsFake;
    FakeAudioProbe audioFake;
    FakeDesktop desktopFake;
    FakeClipboard clipboardFake;
    FakeNotifier notifierFake;
    FakeHotkeyBackend hotkeyFake;
    FakeLoginItem loginItemFake;
    FakeAppearanceSource appearanceFake;
    FakeAnnouncer announcerFake;
    FakeHaptics hapticsFake;
    FakeProcessRunner runnerFake;
    FakeServiceRegistry registryFake;
    FakeHelperConnector connectorFake;
    FakeCompositor compositorFake;
    FakeScreens screensFake;
    FakeStatusItemHost statusItemFake;
    FakeUpdateChecker updatesFake;
    bool updatesConfigured = false;
    runtime::MemoryDefaults defaultsFake;
    std::string home = "/home/tester";
};

} // namespace velmo::platform
