#pragma once

#include "platform/InstalledApps.h"
#include "platform/linux/DesktopCatalogue.h"

namespace velmo::platform {

// Installed applications from the session's desktop entries.
class DesktopInstalledApps final : public InstalledApps {
public:
    explicit DesktopInstalledApps(DesktopCatalogue& catalogue) : catalogue_(catalogue) {}

    std::optional<InstalledApp> appInFolder(std::string_view folder) override {
        return appOf(catalogue_.byBinaryFolder(folder));
    }
    std::optional<InstalledApp> appWithIdentifier(std::string_view identifier) override {
        return appOf(catalogue_.byId(identifier));
    }

private:
    static std::optional<InstalledApp> appOf(const DesktopEntry* entry) {
        if (entry == nullptr) {
            return std::nullopt;
        }
        return InstalledApp{entry->id, entry->name.empty() ? entry->id : entry->name, entry->path,
                            entry->icon};
    }

    DesktopCatalogue& catalogue_;
};

} // namespace velmo::platform
