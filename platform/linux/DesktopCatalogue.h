#pragma once

#include "desktopentry/DesktopEntries.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmo::platform {

using desktopentry::DesktopEntry;

// The desktop entries of the session, read once on first use. Folders earlier in the list win
// for the same id; a hidden entry hides the id.
class DesktopCatalogue {
public:
    // `dataDirs`: $XDG_DATA_HOME then $XDG_DATA_DIRS (each holds "applications/");
    // `searchPath`: the folders of $PATH, for Exec lines without a slash.
    DesktopCatalogue(std::vector<std::string> dataDirs, std::vector<std::string> searchPath);

    const DesktopEntry* byId(std::string_view id);
    // Matches a window's WM_CLASS (instance and class) to an entry.
    const DesktopEntry* byWindowClass(std::string_view instance, std::string_view windowClass);
    // True when `executable` is the entry's Exec or TryExec program.
    static bool runsExecutable(const DesktopEntry& entry, std::string_view executable);
    // The first entry (by id) whose Exec or TryExec program lies below `folder` ("/opt/x/").
    const DesktopEntry* byBinaryFolder(std::string_view folder);

    std::size_t size();

    // The folders a session's entries and programs come from: $XDG_DATA_HOME (default
    // ~/.local/share) then $XDG_DATA_DIRS (default /usr/local/share:/usr/share), and $PATH.
    using Env = std::function<std::optional<std::string>(const char*)>;
    static DesktopCatalogue forSession(const Env& env);

private:
    void load();
    void scan(const std::string& folder, const std::string& prefix);
    std::vector<std::string> resolveBinaries(const DesktopEntry& entry) const;

    std::vector<std::string> dataDirs_;
    std::vector<std::string> searchPath_;
    bool loaded_ = false;
    std::map<std::string, DesktopEntry, std::less<>> entries_;
};

} // namespace velmo::platform
