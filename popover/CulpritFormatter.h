#pragma once

#include "monitor/ProcessSnapshot.h"
#include "monitor/RingState.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace velmo::platform {
class RunningAppRegistry;
}

namespace velmo::popover {

// One application the culprit sentence names, with the desktop-file id that quitting it asks
// for: two applications may share a display name, never an id.
struct CulpritApp {
    std::string name;
    std::string desktopId;

    bool operator==(const CulpritApp&) const = default;
};

// What the sentence "Slack and Mail are using the most right now." is made of.
struct CulpritData {
    // One or two applications, the one with more resident memory (all its processes summed)
    // first.
    std::vector<CulpritApp> apps;
    // "is" for one application, "are" for two.
    std::string verb;

    std::vector<std::string> names() const;
    bool operator==(const CulpritData&) const = default;
};

// Turns the monitor's heaviest processes into the names of the applications to blame. Pure
// functions over their inputs; the only outside look is at the running applications.
class CulpritFormatter {
public:
    CulpritFormatter() = delete;

    // Nothing while the ring is healthy or when no process can be named. `hogs` is the
    // monitor's list, largest first.
    static std::optional<CulpritData> culpritData(const std::vector<monitor::ProcessSnapshot>& hogs,
                                                  monitor::RingState state,
                                                  const platform::RunningAppRegistry& apps);

    // The application one process belongs to, by the name its user knows; none for processes
    // that are never blamed (the system's own, Velmo and its helper) or that have no such name.
    static std::optional<CulpritApp> displayName(const monitor::ProcessSnapshot& process,
                                                 const platform::RunningAppRegistry& apps);

    // A candidate text made into an application name, or none when it is no name a person would
    // recognise: a path, a reverse-DNS identifier, a "pid 512" placeholder, undecodable text.
    // "QuickLookUIService (Finder)" gives Finder, "Slack Helper (Renderer)" Slack, "zed" Zed.
    static std::optional<std::string> cleanName(std::string_view candidate);

    // Lower-case process names that are never blamed.
    static const std::set<std::string>& excludedProcessNames();
};

} // namespace velmo::popover
