#pragma once

#include "platform/InstalledApps.h"

#include <map>
#include <string>

namespace velmo::platform {

// Installed applications keyed by the folder that holds their program.
class FakeInstalledApps final : public InstalledApps {
public:
    std::optional<InstalledApp> appInFolder(std::string_view folder) override {
        ++lookups;
        const auto it = byFolder.find(std::string(folder));
        return it == byFolder.end() ? std::nullopt : std::optional<InstalledApp>(it->second);
    }

    std::map<std::string, InstalledApp> byFolder;
    int lookups = 0;
};

} // namespace velmo::platform
