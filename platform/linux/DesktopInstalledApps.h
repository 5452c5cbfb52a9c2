#pragma once

#include "platform/InstalledApps.h"
#include "platform/linux/DesktopCatalogue.h"

namespace velmo::platform {

// Installed applications from the session's desktop entries.
class DesktopInstalledApps final : public InstalledApps {
public:
    explicit DesktopInstalledApps(DesktopCatalogue& catalogue) : catalogue_(catalogue) {}

    std::optional<InstalledApp> appInFolder(std::string_view folder) override {
        if (const auto* entry = catalogue_.byBinaryFolder(folder)) {
            return InstalledApp{entry->id, entry->name.empty() ? entry->id : entry->name};
        }
        return std::nullopt;
    }

private:
    DesktopCatalogue& catalogue_;
};

} // namespace velmo::platform
