#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmo::platform {

// The keys of a desktop entry's main group that identify a running application.
struct DesktopEntry {
    std::string id;   // desktop-file id without ".desktop", e.g. "org.gnome.Terminal"
    std::string path; // the file it came from
    std::string name;
    std::string exec;
    std::string tryExec;
    std::string icon;
    std::string startupWmClass;
    bool noDisplay = false;
    bool hidden = false;
    // Real paths of the Exec and TryExec programs that could be found.
    std::vector<std::string> binaries;
    // The file name of the Exec program, lower-cased, for matching window classes.
    std::string programName;

    bool operator==(const DesktopEntry&) const = default;
};

// Parses one desktop entry file. Empty for broken syntax, no main group, or a type other than
// Application.
std::optional<DesktopEntry> parseDesktopEntry(std::string_view text);
// The program an Exec line runs: its first word, quotes undone, "env" and its assignments
// skipped.
std::string execProgram(std::string_view exec);
// "kde4/foo.desktop" below an applications folder -> "kde4-foo".
std::optional<std::string> desktopFileId(std::string_view relativePath);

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
