#pragma once

#include "platform/Platform.h"
#include "platform/linux/HttpsUpdateChecker.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace velmo::runtime {
class Scheduler;
}

namespace velmo::platform {

// What the machine's backends need to know of this build.
struct LinuxPlatformConfig {
    // The installed program that the autostart entry starts.
    std::string appExecutable;
    // Where the helper daemon listens, and the uid it must run as.
    std::string helperSocketPath;
    unsigned helperUid = 0;
    // The group whose members the helper serves.
    std::string helperGroup;
    // Absent when this build checks for no updates.
    std::optional<HttpsUpdateChecker::Config> updates;
};

// The real machine: /proc and /sys, the session and system buses, X11 or the desktop portal,
// the sound server, the helper's socket, the XDG folders. Built once, after the QApplication
// (the window list and the key grab use the display's connection).
class LinuxPlatform final : public Platform {
public:
    using Env = std::function<std::optional<std::string>(const char*)>;

    LinuxPlatform(runtime::Scheduler& scheduler, LinuxPlatformConfig config);
    ~LinuxPlatform() override;
    LinuxPlatform(const LinuxPlatform&) = delete;
    LinuxPlatform& operator=(const LinuxPlatform&) = delete;

    // The process environment, as the backends read it.
    static std::optional<std::string> environment(const char* name);

    MemorySource& memory() override;
    CpuSource& cpu() override;
    ThermalSource& thermal() override;
    ProcessSource& processes() override;
    ProcessSource& scanProcesses() override;
    RunningAppRegistry& runningApps() override;
    ProcessTerminator& processTerminator() override;
    InstalledApps& installedApps() override;
    AudioProbe& audioProbe() override;
    Desktop& desktop() override;
    Clipboard& clipboard() override;
    Notifier& notifier() override;
    HotkeyBackend& hotkeyBackend() override;
    LoginItem& loginItem() override;
    AppearanceSource& appearance() override;
    Announcer& announcer() override;
    Haptics& haptics() override;
    Compositor& compositor() override;
    Screens& screens() override;
    StatusItemHost& statusItem() override;
    ProcessRunner& processRunner() override;
    ServiceRegistry& serviceRegistry() override;
    HelperConnector& helperConnector() override;
    UpdateChecker* updateChecker() override;
    runtime::UserDefaults& defaults() override;
    std::string homeFolder() const override;

private:
    struct Backends;
    std::unique_ptr<Backends> b_;
};

} // namespace velmo::platform
