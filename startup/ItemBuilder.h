#pragma once

#include "platform/RunningAppRegistry.h"
#include "runtime/Scheduler.h"
#include "startup/AppResolver.h"
#include "startup/ProcessStats.h"
#include "startup/RawCandidate.h"
#include "startup/StartupItem.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmo::startup {

// How item construction looks at files. Tests replace it where the machine cannot be arranged
// (a mounted volume).
struct FileProbe {
    std::function<bool(const std::string&)> exists;
    // True when some folder between `root` and `path` is a mount point of its own, so the volume
    // `path` lies on is there.
    std::function<bool(const std::string& path, const std::string& root)> volumeMounted;
    std::function<std::optional<runtime::WallTime>(const std::string&)> birthTime;

    // lstat, device numbers of the folders on the way, statx's birth time when the file system
    // keeps one.
    static FileProbe system();
};

// What one scan measured, read by every item it builds.
struct ScanFacts {
    ProcessStatsTable stats;                       // by bundle identifier
    std::map<std::string, ProcessStats> unitStats; // by unit file name
    std::vector<platform::RunningApp> runningApps; // those alive in the scan's reading
    runtime::WallTime lastVisit;
    std::vector<std::string> removableRoots;
};

StartupItem buildItem(const RawCandidate& candidate, AppResolver& resolver, const ScanFacts& facts,
                      const FileProbe& probe);

// Heavy before medium before light, then by processor percent × 10 + megabytes (larger first),
// running before not, then by name in the user's collation ignoring case. Stable.
void sortItems(std::vector<StartupItem>& items);

// The identifier as a name: "com.google.keystone.agent" -> "Keystone Agent".
std::string prettifiedName(std::string_view identifier);
// Each word's first letter upper case and the rest lower case; words end at spaces, tabs and
// line ends.
std::string capitalised(std::string_view text);
// "you" for the user's own entries, else the app's name, an app's name in the program path, or
// the vendor part of the identifier.
std::optional<std::string> installerName(const RawCandidate& candidate,
                                         const std::optional<ResolvedApp>& resolved);
// The entry has a file to move aside, the app is gone and the absolute program path names
// nothing. A program on a removable volume that is not mounted is not gone.
bool isLeftover(const RawCandidate& candidate, const std::optional<ResolvedApp>& resolved,
                const FileProbe& probe, const std::vector<std::string>& removableRoots);
// The identifier under which a running app was found: `primary`, else `fallback`, else none.
std::optional<std::string> runningAppBundleID(const std::string& primary,
                                              const std::string& fallback,
                                              const std::vector<platform::RunningApp>& running);

} // namespace velmo::startup
