#pragma once

#include "monitor/ProcessSnapshot.h"
#include "platform/RunningAppRegistry.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmo::monitor {

// A long-running application with a very large resident footprint.
struct LeakyApp {
    int id = 0; // the pid
    int pid = 0;
    std::string displayName;
    std::optional<std::string> bundleIdentifier;
    // The desktop entry the application came from.
    std::optional<std::string> bundleURL;
    std::uint64_t residentBytes = 0;
    double uptime = 0; // seconds

    bool operator==(const LeakyApp&) const = default;
};

// Regular applications holding at least 4 GiB that have run for at least six hours, largest first.
class LeakyAppDetector {
public:
    static constexpr std::uint64_t minimumResidentBytes = 4ULL << 30;
    static constexpr double minimumUptime = 6 * 3600.0;

    std::vector<LeakyApp> detect(const std::vector<ProcessSnapshot>& processes,
                                 const platform::RunningAppRegistry& registry) const;
};

} // namespace velmo::monitor
