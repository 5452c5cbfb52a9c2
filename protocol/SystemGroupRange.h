#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

namespace velmo::protocol {

// The gids the system hands out to system groups. The helper's group must be one of them: a gid
// outside is the kind a user account's own group gets, and whoever has it as their primary
// group would be a member without ever being approved.
struct GidRange {
    gid_t min = 100;
    gid_t max = 999;

    bool contains(gid_t gid) const { return gid >= min && gid <= max; }
    bool operator==(const GidRange&) const = default;
};

inline constexpr const char* kLoginDefsPath = "/etc/login.defs";

// SYS_GID_MIN and SYS_GID_MAX from the text of login.defs; the defaults for what is absent or
// not a number, and the whole default range when the two make no range.
GidRange parseSystemGidRange(std::string_view loginDefs);

// The same from the file; the defaults when it cannot be read.
GidRange readSystemGidRange(const std::string& path = kLoginDefsPath);

} // namespace velmo::protocol
