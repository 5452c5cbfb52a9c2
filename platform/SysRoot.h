#pragma once

#include <string>
#include <string_view>

namespace velmo::platform {

// Where the kernel's /proc and /sys are found. Tests point it at a fixture tree; the app uses "".
struct SysRoot {
    std::string root;

    // `absolute` is a path such as "/proc/meminfo".
    std::string path(std::string_view absolute) const {
        std::string p = root;
        p.append(absolute);
        return p;
    }

    bool operator==(const SysRoot&) const = default;
};

} // namespace velmo::platform
