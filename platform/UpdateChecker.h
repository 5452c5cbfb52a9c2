#pragma once

#include <functional>
#include <optional>
#include <string>

namespace velmo::platform {

// A release offered by the update feed, after its signature was verified.
struct UpdateInfo {
    std::string version;
    std::string notes;
    std::string downloadUrl; // always https
    bool operator==(const UpdateInfo&) const = default;
};

struct UpdateCheckResult {
    enum class Kind { upToDate, updateAvailable, failed };
    Kind kind = Kind::failed;
    std::optional<UpdateInfo> update; // with updateAvailable
    std::string error;                // with failed
    bool operator==(const UpdateCheckResult&) const = default;
};

// Looks for a newer release. Only tells; never downloads or replaces anything.
class UpdateChecker {
public:
    virtual ~UpdateChecker() = default;
    // `done` runs once, on a later pass of the main loop.
    virtual void check(std::function<void(UpdateCheckResult)> done) = 0;
};

} // namespace velmo::platform
