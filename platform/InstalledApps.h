#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmo::platform {

// An installed application as its desktop entry describes it.
struct InstalledApp {
    std::string bundleIdentifier; // the desktop-file id
    std::string name;
    std::string desktopFilePath = {}; // the entry's file
    // A themed icon name or an absolute icon path, as the entry gives it; empty without one.
    std::string icon = {};

    bool operator==(const InstalledApp&) const = default;
};

// The applications installed on the machine.
class InstalledApps {
public:
    virtual ~InstalledApps() = default;
    // The application whose program sits somewhere below `folder` (given with a trailing "/"),
    // e.g. "/opt/Example/".
    virtual std::optional<InstalledApp> appInFolder(std::string_view folder) = 0;
    // The application registered under `identifier` (its desktop-file id).
    virtual std::optional<InstalledApp> appWithIdentifier(std::string_view identifier) = 0;
};

} // namespace velmo::platform
