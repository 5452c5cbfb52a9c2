#include "monitor/LeakyAppDetector.h"

#include <algorithm>

namespace velmo::monitor {

std::vector<LeakyApp> LeakyAppDetector::detect(const std::vector<ProcessSnapshot>& processes,
                                               const platform::RunningAppRegistry& registry) const {
    std::vector<LeakyApp> out;
    for (const auto& p : processes) {
        if (p.residentBytes < minimumResidentBytes || p.uptime < minimumUptime ||
            p.activationPolicy != ActivationPolicy::regular ||
            p.bundleIdentifier == std::optional<std::string>(platform::ownBundleIdentifier)) {
            continue;
        }
        LeakyApp leaky;
        leaky.id = p.id;
        leaky.pid = p.id;
        leaky.displayName = p.displayName;
        leaky.bundleIdentifier = p.bundleIdentifier;
        if (const auto* app = registry.applicationFor(p.id); app && !app->desktopFilePath.empty()) {
            leaky.bundleURL = app->desktopFilePath;
        }
        leaky.residentBytes = p.residentBytes;
        leaky.uptime = p.uptime;
        out.push_back(std::move(leaky));
    }
    std::stable_sort(out.begin(), out.end(), [](const LeakyApp& a, const LeakyApp& b) {
        return a.residentBytes > b.residentBytes;
    });
    return out;
}

} // namespace velmo::monitor
