#include "platform/linux/LinuxPlatform.h"

#include "platform/linux/DesktopCatalogue.h"
#include "platform/linux/DesktopInstalledApps.h"
#include "platform/linux/EwmhWindowList.h"
#include "platform/linux/FreedesktopNotifier.h"
#include "platform/linux/LinuxAnnouncer.h"
#include "platform/linux/LinuxAppearanceSource.h"
#include "platform/linux/LinuxDesktop.h"
#include "platform/linux/LinuxHaptics.h"
#include "platform/linux/LinuxProcessTerminator.h"
#include "platform/linux/LinuxRunningAppRegistry.h"
#include "platform/linux/PortalHotkeyBackend.h"
#include "platform/linux/ProcCpuSource.h"
#include "platform/linux/ProcMemorySource.h"
#include "platform/linux/ProcProcessSource.h"
#include "platform/linux/PulseAudioProbe.h"
#include "platform/linux/QtClipboard.h"
#include "platform/linux/QtProcessRunner.h"
#include "platform/linux/QtScreens.h"
#include "platform/linux/QtStatusItemHost.h"
#include "platform/linux/SysThermalSource.h"
#include "platform/linux/SystemdServiceRegistry.h"
#include "platform/linux/UnixSocketConnector.h"
#include "platform/linux/XcbCompositor.h"
#include "platform/linux/XcbHotkeyBackend.h"
#include "platform/linux/XdgAutostartLoginItem.h"
#include "protocol/GroupMembership.h"
#include "runtime/PlistFileDefaults.h"
#include "runtime/XdgPaths.h"

#include <QDBusConnection>
#include <cstdlib>
#include <unistd.h>

namespace velmo::platform {
namespace {

std::unique_ptr<HotkeyBackend> hotkeyBackendForSession() {
    if (isWaylandSession(LinuxPlatform::environment)) {
        return std::make_unique<PortalHotkeyBackend>(QDBusConnection::sessionBus());
    }
    return std::make_unique<XcbHotkeyBackend>(LinuxPlatform::environment);
}

} // namespace

// Members are built in the order their users need them: the process table before the
// registry that reads it, the catalogue before the apps it names.
struct LinuxPlatform::Backends {
    Backends(runtime::Scheduler& scheduler, LinuxPlatformConfig& config)
        : defaults(paths.defaultsFile()), catalogue(DesktopCatalogue::forSession(environment)),
          runningApps(scheduler, processes, catalogue,
                      std::make_unique<EwmhWindowList>(environment), static_cast<int>(::getpid())),
          installedApps(catalogue), audioProbe(scheduler),
          notifier(QDBusConnection::sessionBus(), scheduler),
          hotkeyBackend(hotkeyBackendForSession()),
          loginItem(paths.autostartFolder(), config.appExecutable), appearance(scheduler),
          screens(scheduler),
          serviceRegistry(QDBusConnection::systemBus(),
                          [group = config.helperGroup] {
                              // The daemon's own rule, so "requires
                              // approval" shows exactly where it refuses.
                              return protocol::isGroupMember(::getuid(), group,
                                                             protocol::readSystemGidRange());
                          }),
          helperConnector(scheduler, config.helperSocketPath, config.helperUid) {
        if (config.updates) {
            updateTransport = std::make_unique<QtUpdateTransport>();
            updateChecker = std::make_unique<HttpsUpdateChecker>(scheduler, *updateTransport,
                                                                 std::move(*config.updates));
        }
    }

    runtime::XdgPaths paths;
    runtime::PlistFileDefaults defaults;
    ProcMemorySource memory{SysRoot{}};
    ProcCpuSource cpu{SysRoot{}};
    SysThermalSource thermal{SysRoot{}};
    ProcProcessSource processes{SysRoot{}};
    ProcProcessSource scanProcesses{SysRoot{}};
    DesktopCatalogue catalogue;
    LinuxRunningAppRegistry runningApps;
    LinuxProcessTerminator processTerminator{SysRoot{}};
    DesktopInstalledApps installedApps;
    // Asks the sound server off the main thread; idle until asked.
    PulseAudioProbe audioProbe;
    LinuxDesktop desktop;
    QtClipboard clipboard;
    FreedesktopNotifier notifier;
    std::unique_ptr<HotkeyBackend> hotkeyBackend;
    XdgAutostartLoginItem loginItem;
    LinuxAppearanceSource appearance;
    LinuxAnnouncer announcer;
    LinuxHaptics haptics;
    XcbCompositor compositor;
    QtScreens screens;
    QtStatusItemHost statusItem;
    QtProcessRunner processRunner;
    SystemdServiceRegistry serviceRegistry;
    UnixSocketConnector helperConnector;
    std::unique_ptr<QtUpdateTransport> updateTransport;
    std::unique_ptr<HttpsUpdateChecker> updateChecker;
};

LinuxPlatform::LinuxPlatform(runtime::Scheduler& scheduler, LinuxPlatformConfig config)
    : b_(std::make_unique<Backends>(scheduler, config)) {}

LinuxPlatform::~LinuxPlatform() = default;

std::optional<std::string> LinuxPlatform::environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

MemorySource& LinuxPlatform::memory() {
    return b_->memory;
}
CpuSource& LinuxPlatform::cpu() {
    return b_->cpu;
}
ThermalSource& LinuxPlatform::thermal() {
    return b_->thermal;
}
ProcessSource& LinuxPlatform::processes() {
    return b_->processes;
}
ProcessSource& LinuxPlatform::scanProcesses() {
    return b_->scanProcesses;
}
RunningAppRegistry& LinuxPlatform::runningApps() {
    return b_->runningApps;
}
ProcessTerminator& LinuxPlatform::processTerminator() {
    return b_->processTerminator;
}
InstalledApps& LinuxPlatform::installedApps() {
    return b_->installedApps;
}
AudioProbe& LinuxPlatform::audioProbe() {
    return b_->audioProbe;
}
Desktop& LinuxPlatform::desktop() {
    return b_->desktop;
}
Clipboard& LinuxPlatform::clipboard() {
    return b_->clipboard;
}
Notifier& LinuxPlatform::notifier() {
    return b_->notifier;
}
HotkeyBackend& LinuxPlatform::hotkeyBackend() {
    return *b_->hotkeyBackend;
}
LoginItem& LinuxPlatform::loginItem() {
    return b_->loginItem;
}
AppearanceSource& LinuxPlatform::appearance() {
    return b_->appearance;
}
Announcer& LinuxPlatform::announcer() {
    return b_->announcer;
}
Haptics& LinuxPlatform::haptics() {
    return b_->haptics;
}
Compositor& LinuxPlatform::compositor() {
    return b_->compositor;
}
Screens& LinuxPlatform::screens() {
    return b_->screens;
}
StatusItemHost& LinuxPlatform::statusItem() {
    return b_->statusItem;
}
ProcessRunner& LinuxPlatform::processRunner() {
    return b_->processRunner;
}
ServiceRegistry& LinuxPlatform::serviceRegistry() {
    return b_->serviceRegistry;
}
HelperConnector& LinuxPlatform::helperConnector() {
    return b_->helperConnector;
}
UpdateChecker* LinuxPlatform::updateChecker() {
    return b_->updateChecker.get();
}
runtime::UserDefaults& LinuxPlatform::defaults() {
    return b_->defaults;
}
std::string LinuxPlatform::homeFolder() const {
    return b_->paths.home();
}

} // namespace velmo::platform
