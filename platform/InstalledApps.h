#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmo::platform {

// An installed application as its desktop entry describes it.
struct InstalledApp {
    std::string bundleIdentifier; // the desktop-file id
    std::string name;

    bool operator==(const InstalledApp&) const = default;
};

// The applications installed on the machine, looked up by the folder their program lives in.
class InstalledApps {
public:
    virtual ~InstalledApps() = default;
    // The application whose program sits somewhere below `folder` (given with a trailing "/"),
    // e.g. "/opt/Example/".
    virtual std::optional<InstalledApp> appInFolder(std::string_view folder) = 0;
};

} // namespace velmo::platform
