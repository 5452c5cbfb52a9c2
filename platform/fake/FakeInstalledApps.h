#pragma once

#include "platform/InstalledApps.h"

#include <map>
#include <string>
#include <vector>

namespace velmo::platform {

// Installed applications keyed by the folder that holds their program, and by identifier.
class FakeInstalledApps final : public InstalledApps {
public:
    std::optional<InstalledApp> appInFolder(std::string_view folder) override {
        ++lookups;
        const auto it = byFolder.find(std::string(folder));
        return it == byFolder.end() ? std::nullopt : std::optional<InstalledApp>(it->second);
    }
    std::optional<InstalledApp> appWithIdentifier(std::string_view identifier) override {
        identifierLookups.emplace_back(identifier);
        const auto it = byIdentifier.find(std::string(identifier));
        return it == byIdentifier.end() ? std::nullopt : std::optional<InstalledApp>(it->second);
    }

    std::map<std::string, InstalledApp> byFolder;
    std::map<std::string, InstalledApp> byIdentifier;
    int lookups = 0;
    std::vector<std::string> identifierLookups;
};

} // namespace velmo::platform
