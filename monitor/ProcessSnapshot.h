#pragma once

#include "platform/RunningAppRegistry.h"

#include <cstdint>
#include <optional>
#include <string>

namespace velmo::monitor {

using platform::ActivationPolicy;

// One sampled process.
struct ProcessSnapshot {
    int id = 0; // the pid
    int parentPID = 0;
    // Never empty: the kernel's name, else the application's, else "pid <n>".
    std::string name;
    // The application's name, else the kernel's name as read (may be empty).
    std::string displayName;
    std::optional<std::string> executablePath;
    std::optional<std::string> bundleIdentifier;
    std::uint64_t residentBytes = 0;
    // Processor use since the previous listing, in cores.
    double cpuFraction = 0;
    // Seconds since the process started, never negative.
    double uptime = 0;
    std::optional<ActivationPolicy> activationPolicy;
    // A themed icon name or an icon path.
    std::optional<std::string> appIcon;

    bool operator==(const ProcessSnapshot&) const = default;
};

} // namespace velmo::monitor
