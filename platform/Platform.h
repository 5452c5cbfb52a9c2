#pragma once

#include <string>

namespace velmo::runtime {
class UserDefaults;
}

namespace velmo::platform {

class Announcer;
class AppearanceSource;
class AudioProbe;
class Clipboard;
class Compositor;
class CpuSource;
class Desktop;
class Haptics;
class HelperConnector;
class HotkeyBackend;
class InstalledApps;
class LoginItem;
class MemorySource;
class Notifier;
class ProcessRunner;
class ProcessSource;
class ProcessTerminator;
class RunningAppRegistry;
class Screens;
class ServiceRegistry;
class StatusItemHost;
class ThermalSource;
class UpdateChecker;

// Everything the app asks of the operating system, owned in one place: the real machine in the
// app, fakes in tests. The composition root is the only code that knows which one it holds.
class Platform {
public:
    virtual ~Platform() = default;

    // Samplers.
    virtual MemorySource& memory() = 0;
    virtual CpuSource& cpu() = 0;
    virtual ThermalSource& thermal() = 0;
    virtual ProcessSource& processes() = 0;
    // A second reader of the process table, used only off the main thread by the startup scan;
    // the monitor's reader above belongs to the main thread.
    virtual ProcessSource& scanProcesses() = 0;
    virtual RunningAppRegistry& runningApps() = 0;
    // Asks the user's processes that have no window to end.
    virtual ProcessTerminator& processTerminator() = 0;
    virtual InstalledApps& installedApps() = 0;
    virtual AudioProbe& audioProbe() = 0;

    // The desktop.
    virtual Desktop& desktop() = 0;
    virtual Clipboard& clipboard() = 0;
    virtual Notifier& notifier() = 0;
    virtual HotkeyBackend& hotkeyBackend() = 0;
    virtual LoginItem& loginItem() = 0;
    virtual AppearanceSource& appearance() = 0;
    virtual Announcer& announcer() = 0;
    virtual Haptics& haptics() = 0;
    virtual Compositor& compositor() = 0;
    virtual Screens& screens() = 0;
    virtual StatusItemHost& statusItem() = 0;

    // The helper daemon and the services around it.
    virtual ProcessRunner& processRunner() = 0;
    virtual ServiceRegistry& serviceRegistry() = 0;
    virtual HelperConnector& helperConnector() = 0;

    // Null when this build checks for no updates.
    virtual UpdateChecker* updateChecker() = 0;

    // The user's stored settings and home folder.
    virtual runtime::UserDefaults& defaults() = 0;
    virtual std::string homeFolder() const = 0;
};

} // namespace velmo::platform
