/*
 * Builds the list of startup folders that the scan and the actions read, in either the XDG/systemd
 * layout or the launchd layout, and answers questions from that list. forLinux and forLaunchd both
 * fill the same struct, with the user's own folder always first. folderOf and helperRules only
 * read `folders` in order. folderOf maps an entry path to the folder it lies directly in, and
 * helperRules turns the helper-changed folders into the daemon's move rules.
 */
#include "startup/StartupSources.h"

#include "desktopentry/KeyFile.h"
#include "protocol/Constants.h"

namespace velmo::startup {
namespace {

constexpr std::string_view kStoreInHome =
    "/Library/Application Support/com.apple.backgroundtaskmanagementagent/backgrounditems.btm";

// Only absolute folders: a relative one would depend on our working folder.
std::vector<std::string> absoluteFolders(std::string_view list) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= list.size()) {
        auto colon = list.find(':', start);
        if (colon == std::string_view::npos) {
            colon = list.size();
        }
        // `colon > start` is tested first, so an empty final piece never reads list[start] at the
        // end of the string.
        if (colon > start && list[start] == '/') {
            out.emplace_back(list.substr(start, colon - start));
        }
        start = colon + 1;
    }
    return out;
}

// Every extension other than ".service", including an empty one, is taken as a desktop entry.
EntryFormat formatOfExtension(std::string_view extension) {
    return extension == ".service" ? EntryFormat::systemdUnit : EntryFormat::desktopEntry;
}

} // namespace

std::string_view enabledExtension(EntryFormat format) {
    switch (format) {
    case EntryFormat::desktopEntry:
        return ".desktop";
    case EntryFormat::systemdUnit:
        return ".service";
    case EntryFormat::launchdPlist:
        return ".plist";
    }
    // Reached only for a value outside the three enumerators.
    return ".desktop";
}

const StartupFolder* StartupSources::folderOf(std::string_view entryPath) const {
    // The parent is everything before the last slash, compared exactly with each folder's path. So
    // "/a/b/x.desktop" matches a folder "/a/b" but not "/a", and a path without a slash matches
    // nothing.
    const auto slash = entryPath.rfind('/');
    if (slash == std::string_view::npos) {
        return nullptr;
    }
    const auto parent = entryPath.substr(0, slash);
    for (const auto& folder : folders) {
        if (folder.path == parent) {
            return &folder;
        }
    }
    return nullptr;
}

std::vector<protocol::StartupFolderRule> StartupSources::helperRules() const {
    std::vector<protocol::StartupFolderRule> rules;
    for (const auto& folder : folders) {
        if (folder.changer == EntryChanger::helper) {
            // The third field is true only for folders of systemd units.
            rules.push_back({folder.path, std::string(enabledExtension(folder.format)),
                             folder.format == EntryFormat::systemdUnit});
        }
    }
    return rules;
}

StartupSources StartupSources::forLinux(std::string autostartFolder, std::string home,
                                        const Env& env) {
    StartupSources s;
    s.folders.push_back({std::move(autostartFolder), EntryFormat::desktopEntry, EntryChanger::app,
                         StartupItem::Source::userLinked});
    for (const auto& folder : protocol::kAllowedStartupFolders) {
        s.folders.push_back({std::string(folder.path), formatOfExtension(folder.extension),
                             EntryChanger::helper, StartupItem::Source::autoInstalled});
    }
    s.home = std::move(home);
    s.apps = AppLookup::desktopEntries;
    // With no PATH set the search path is empty, so a bare program name is never found on it.
    s.searchPath = absoluteFolders(env("PATH").value_or(""));
    s.session.currentDesktops = env("XDG_CURRENT_DESKTOP").value_or("");
    s.session.locale = desktopentry::messagesLocale(env);
    return s;
}

StartupSources StartupSources::forLaunchd(std::string home, const std::string& root) {
    StartupSources s;
    s.folders = {
        {home + "/Library/LaunchAgents", EntryFormat::launchdPlist, EntryChanger::app,
         StartupItem::Source::userLinked},
        {root + "/Library/LaunchAgents", EntryFormat::launchdPlist, EntryChanger::helper,
         StartupItem::Source::autoInstalled},
        {root + "/Library/LaunchDaemons", EntryFormat::launchdPlist, EntryChanger::helper,
         StartupItem::Source::autoInstalled},
    };
    // Built from `home` before `home` is moved from on the next line.
    s.storePath = home + std::string(kStoreInHome);
    s.home = std::move(home);
    s.apps = AppLookup::bundles;
    // The launchd layout treats no mount root as removable.
    s.removableRoots = {};
    return s;
}

} // namespace velmo::startup
