#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmo::desktopentry {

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
// Application. `Name` is read for `locale` (an LC_MESSAGES value; empty for none).
std::optional<DesktopEntry> parseDesktopEntry(std::string_view text, std::string_view locale = {});
// The arguments of an Exec value whose string escapes are already undone: split at spaces,
// double quotes undone (inside them \" \` \$ \\ stand for the character), field codes dropped
// ("%%" is a "%"). nullopt for a quote left open.
std::optional<std::vector<std::string>> splitExec(std::string_view exec);
// The program an Exec line runs: its first argument, "env" and its assignments skipped.
std::string execProgram(std::string_view exec);
// "kde4/foo.desktop" below an applications folder -> "kde4-foo".
std::optional<std::string> desktopFileId(std::string_view relativePath);

} // namespace velmo::desktopentry
