#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmo::platform {

// What the name of a desktop application's systemd unit says: the launcher that started it
// (may be empty) and the application's desktop-file id.
struct AppUnit {
    std::string launcher;
    std::string appId;

    bool operator==(const AppUnit&) const = default;
};

// Undoes systemd's escaping of unit names ("\x2d" -> "-").
std::string unescapeUnitName(std::string_view name);

// Parses "app[-<launcher>]-<id>[@<n>].service" and "app[-<launcher>]-<id>-<n>.scope".
std::optional<AppUnit> parseAppUnitName(std::string_view unit);

// The path of the hierarchy that carries systemd's units in the text of /proc/<pid>/cgroup (the
// unified hierarchy's line, else the named systemd one).
std::optional<std::string_view> systemdCgroupPath(std::string_view cgroupText);

// The innermost application unit in the text of /proc/<pid>/cgroup (the unified hierarchy's line,
// else the named systemd one).
std::optional<AppUnit> appUnitFromCgroup(std::string_view cgroupText);

} // namespace velmo::platform
