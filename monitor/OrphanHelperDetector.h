#pragma once

#include "monitor/ProcessSnapshot.h"
#include "platform/InstalledApps.h"
#include "platform/ProcessSource.h"
#include "platform/RunningAppRegistry.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmo::monitor {

// A helper process left running after the application it belongs to quit.
struct OrphanHelper {
    int id = 0; // the pid
    int pid = 0;
    std::string name;
    std::string parentAppName;
    std::optional<std::string> parentBundleID;
    std::string executablePath;
    std::uint64_t residentBytes = 0;

    bool operator==(const OrphanHelper&) const = default;
};

// Finds processes of installed applications that outlived their application: the process was
// handed to pid 1 or to the user's service manager, its program lies in an application's own
// folder (/opt/<name>/, ~/.local/share/<name>/, an AppImage mount), that application is not
// running, and the process is not a service of its own.
class OrphanHelperDetector {
public:
    // `home` is the user's home folder.
    OrphanHelperDetector(platform::InstalledApps& installed, platform::ProcessSource& processes,
                         std::string home);

    // Largest first.
    std::vector<OrphanHelper> detect(const std::vector<ProcessSnapshot>& processes,
                                     const std::vector<platform::RunningApp>& running) const;

    // Programs of the system and of this application's helper are never orphans.
    static bool isIgnoredExecutablePath(std::string_view path);
    // The application folder a program lies in, with a trailing "/"; empty for programs that are
    // not inside one.
    static std::optional<std::string> enclosingAppFolder(std::string_view path,
                                                         std::string_view home);
    // True when the process runs as a systemd service of its own (its innermost unit is a
    // ".service" that is not an application's unit).
    static bool runsAsOwnService(std::string_view cgroupText);
    // True when the innermost application unit in the cgroup text is a service of the
    // application `bundleIdentifier` itself ("app-<id>@<n>.service").
    static bool isOwnAppService(std::string_view cgroupText, std::string_view bundleIdentifier);
    // True when `managerCgroup` is that of the service manager of the user `processCgroup`
    // belongs to ("user@<uid>.service/init.scope" and the same "user@<uid>.service").
    static bool isUserManagerOf(std::string_view managerCgroup, std::string_view processCgroup);

private:
    platform::InstalledApps& installed_;
    platform::ProcessSource& processes_;
    std::string home_;
};

} // namespace velmo::monitor
