#pragma once

#include <optional>
#include <string>
#include <vector>

namespace velmo::platform::sysfiles {

// Small helpers for /proc and /sys, where files report no size and may vanish at any moment.

// The whole file, or empty when it cannot be read (ENODATA, EIO, gone).
std::optional<std::string> read(const std::string& path);
// The first line without its newline and trailing spaces.
std::optional<std::string> readLine(const std::string& path);
std::optional<long long> readInteger(const std::string& path);
// Names in a folder, "." and ".." left out, sorted so results do not depend on the file system.
std::vector<std::string> list(const std::string& folder);

} // namespace velmo::platform::sysfiles
