#pragma once

#include "startup/KnownAppCatalogue.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velmo::startup {

// One program that starts with the computer or runs in the background for the user, as the
// startup-apps screen shows it. Built afresh by every scan; only `isEnabled` changes afterwards.
struct StartupItem {
    // Weight classes; the declared order is the weight order.
    enum class Footprint { light, medium, heavy };
    enum class Timing { startsWithMac, onDemand, runningNow };
    enum class Source { autoInstalled, userLinked };

    std::string id;
    std::optional<std::string> bundleID;
    std::string displayName;
    std::string description;
    std::optional<std::string> appURL;
    std::optional<std::string> plistURL;
    bool isEnabled = true;
    Footprint footprint = Footprint::light;
    bool isRunning = false;
    double cpuPercent = 0;
    double memoryMB = 0;
    bool isUserWritable = false;
    Timing timing = Timing::onDemand;
    Source source = Source::autoInstalled;
    std::optional<std::chrono::system_clock::time_point> firstSeenAt;
    bool isLeftover = false;
    bool isNewSinceLastVisit = false;
    std::optional<std::string> installerName;
    std::optional<std::string> runningAppBundleID;
    bool requiresConfirmation = false;
    // Its entry switches it off with its own keys (a desktop entry's Hidden or
    // X-GNOME-Autostart-enabled): the file under `plistURL` is there under its enabled name and
    // can be moved aside, but only the desktop's own settings switch it back on.
    bool switchedOffByKeys = false;
    // Its entry's file as it lies on disk (under its paused name while paused), also when Velmo
    // leaves it to the desktop or the system; shown to the user where nothing here can change it.
    std::optional<std::string> entryFile;

    bool operator==(const StartupItem&) const = default;

    static std::string_view toString(Footprint f);
    // Exactly "light", "medium" or "heavy"; anything else, other cases included, is nothing.
    static std::optional<Footprint> footprintFromString(std::string_view s);

    // The catalogue row for `bundleID`, else the keyword fallback on `label` with `name` kept.
    static KnownAppInfo knownAppInfo(const std::optional<std::string>& bundleID,
                                     std::string_view label, std::string_view name);
};

// What the footprint rule reads.
struct FootprintInputs {
    bool hasStats = false;
    bool isRunning = false;
    bool isEnabled = false;
    double cpuPercent = 0;
    double memoryMB = 0;
};

// heavy from 5 % of a core or 400 MB, medium from 1 % or 150 MB; light when there are no
// statistics, or the item is not running or not enabled.
StartupItem::Footprint footprintFor(const FootprintInputs& in);
// Starting at login wins over running now.
StartupItem::Timing timingFor(bool registersAtLogin, bool isRunning);

} // namespace velmo::startup

template <> struct std::hash<velmo::startup::StartupItem> {
    std::size_t operator()(const velmo::startup::StartupItem& item) const noexcept;
};
