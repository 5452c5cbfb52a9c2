#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmo::startup {

// What the scan reads of one launchd property list.
struct LaunchdPlist {
    std::string label;                  // "Label", else the file name without its last extension
    std::optional<std::string> program; // "Program", else the first of "ProgramArguments"
    bool runAtLoad = false;             // "RunAtLoad"

    bool operator==(const LaunchdPlist&) const = default;
};

// nullopt when the bytes are not a property list whose top level is a dictionary.
std::optional<LaunchdPlist> parseLaunchdPlist(std::string_view bytes, std::string_view fileName);

// What the scan reads of one systemd unit file.
struct UnitFacts {
    std::optional<std::string> description; // [Unit] Description
    std::optional<std::string> program;     // the program of [Service]'s first ExecStart

    bool operator==(const UnitFacts&) const = default;
};

// nullopt when the text is not a key file (continuation lines and ";" comments allowed).
std::optional<UnitFacts> parseUnitFile(std::string_view text);

// What an app bundle ("<name>.app") says of itself in Contents/Info.plist.
struct AppBundle {
    std::optional<std::string> identifier;  // CFBundleIdentifier
    std::optional<std::string> displayName; // CFBundleDisplayName
    std::optional<std::string> name;        // CFBundleName

    bool operator==(const AppBundle&) const = default;
};

// nullopt when `path` is not a folder; an empty bundle when it has no readable Info.plist.
std::optional<AppBundle> openAppBundle(const std::string& path);

// Launchd lists and Info.plist files larger than this are not read.
inline constexpr std::size_t kMaxEntryBytes = std::size_t{1} << 20;

// The file name of a path, and that name without its last extension.
std::string_view fileNameOf(std::string_view path);
std::string_view withoutLastExtension(std::string_view name);
// The extension after the last "." of a file name; empty without one.
std::string_view lastExtension(std::string_view name);

} // namespace velmo::startup
