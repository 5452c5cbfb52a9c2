#pragma once

#include "platform/InstalledApps.h"
#include "startup/BTMFileParser.h"
#include "startup/RawCandidate.h"
#include "startup/StartupSources.h"

#include <optional>
#include <string>
#include <vector>

namespace velmo::startup {

// The app a candidate belongs to.
struct ResolvedApp {
    std::string appURL; // the app's desktop entry, or its bundle
    std::string bundleID;
    std::string displayName;

    bool operator==(const ResolvedApp&) const = default;
};

// Finds the app behind a candidate: the app its program belongs to, else the app registered
// under its identifier, else under the longest prefix of the identifier's dot-separated parts
// that names one. Main thread: it asks the installed-app registry.
class AppResolver {
public:
    AppResolver(const StartupSources& sources, platform::InstalledApps& installed);

    std::optional<ResolvedApp> resolveApp(const RawCandidate& candidate);
    // A bundle opened at `appURL`: its identifier, else the file name without its extension; its
    // display name, else its name, else that file name. Nothing when it is not a bundle.
    static std::optional<ResolvedApp> resolvedFromBundle(const std::string& appURL);

private:
    std::optional<ResolvedApp> byProgram(const std::string& program);
    std::optional<ResolvedApp> byIdentifier(std::string_view identifier);
    std::optional<ResolvedApp> fromInstalled(const platform::InstalledApp& app) const;

    const StartupSources& sources_;
    platform::InstalledApps& installed_;
};

// A stored app (or one of its helpers) as a candidate: the nearest enclosing "<name>.app" of the
// location, named by its bundle.
RawCandidate candidateFromAppURL(const std::string& appURL, bool enabled);
// Each container's app (when it resolved), then its helpers, each taking the container's
// choice.
std::vector<RawCandidate> candidatesFromStore(const std::vector<BTMFileParser::Container>& store);

} // namespace velmo::startup
