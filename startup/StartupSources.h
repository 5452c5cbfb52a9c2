#pragma once

#include "protocol/StartupMoveRules.h"
#include "startup/AutostartFacts.h"
#include "startup/StartupItem.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmo::startup {

// How the entries of a startup folder are written.
enum class EntryFormat {
    desktopEntry, // XDG autostart: "<id>.desktop"
    systemdUnit,  // a system unit: "<name>.service"
    launchdPlist, // a launchd property list: "<label>.plist"
};

// Who renames the entries of a folder: the app itself, or the helper daemon for folders the user
// cannot write.
enum class EntryChanger { app, helper };

struct StartupFolder {
    std::string path; // absolute, no trailing slash
    EntryFormat format = EntryFormat::desktopEntry;
    EntryChanger changer = EntryChanger::app;
    StartupItem::Source source = StartupItem::Source::autoInstalled;

    bool operator==(const StartupFolder&) const = default;
};

// Where an item's app is looked for: the session's desktop entries (by identifier, and by the
// folder an application's program lives in), or app bundles ("<name>.app" folders whose
// Contents/Info.plist names them).
enum class AppLookup { desktopEntries, bundles };

// Everything the startup scan and the actions read from the machine, by path. Production reads
// the user's autostart folder and the two folders the helper may change; tests point every path
// at temporary folders, and may take the launchd layout instead.
struct StartupSources {
    using Env = std::function<std::optional<std::string>(const char*)>;

    std::vector<StartupFolder> folders; // in scan order: the user's own first
    // The launchd layout's background-task store; empty (no store) on Linux, where no desktop
    // keeps one.
    std::string storePath;
    std::string home;
    AppLookup apps = AppLookup::desktopEntries;
    // Run with "load" and "unload" around local moves of launchd lists only.
    std::string launchctlPath = "/bin/launchctl";
    // A unit's processes are those listed in <cgroupRoot>/system.slice/<unit>/cgroup.procs.
    std::string cgroupRoot = "/sys/fs/cgroup";
    // Units in a helper folder that one of these also defines, or that replace a script in the
    // init script folder, are the system's to manage (the daemon refuses to move them).
    std::vector<std::string> otherUnitFolders{protocol::kOtherUnitFolders.begin(),
                                              protocol::kOtherUnitFolders.end()};
    std::string initScriptFolder{protocol::kInitScriptFolder};
    // $PATH, to find a bare program name.
    std::vector<std::string> searchPath;
    // Mount roots of removable volumes: a program there whose volume is not mounted is not gone.
    std::vector<std::string> removableRoots{"/media", "/run/media", "/mnt"};
    AutostartSession session;

    // The folder an entry path lies directly in; nullptr for any other path.
    const StartupFolder* folderOf(std::string_view entryPath) const;
    // The folders the helper changes, as the daemon's move rules name them.
    std::vector<protocol::StartupFolderRule> helperRules() const;

    // The user's autostart folder, changed by the app, then the daemon's two folders, changed
    // through it. `home` is the user's home folder; `env` gives PATH, XDG_CURRENT_DESKTOP and the
    // messages locale.
    static StartupSources forLinux(std::string autostartFolder, std::string home, const Env& env);
    // The launchd layout below `root` (empty for the real one): the user's
    // Library/LaunchAgents, changed by the app, then /Library/LaunchAgents and
    // /Library/LaunchDaemons, changed through the helper; the store in the user's Library; apps as
    // bundles.
    static StartupSources forLaunchd(std::string home, const std::string& root = {});
};

// The file extension of a format's enabled entries: ".desktop", ".service" or ".plist".
std::string_view enabledExtension(EntryFormat format);

} // namespace velmo::startup
