#pragma once

#include <string>

namespace velmo::helper {

// Whether a system unit was running when it was paused, kept root-only in the daemon's state
// folder (systemd's StateDirectory=), so that re-enabling it starts only what had been running.
// A record that is missing, unreadable, not root's own or writable by others says "was not
// running": a wrong "start" would run a unit the administrator left stopped.
class UnitStateRecord {
public:
    // `folder` must exist (systemd creates it); records are never made elsewhere.
    explicit UnitStateRecord(std::string folder);

    // Durable before it returns: the record outlives a power loss between stop and reply.
    bool save(const std::string& unit, bool wasActive) const;
    bool wasActive(const std::string& unit) const;
    void forget(const std::string& unit) const;

private:
    std::string folder_;
};

} // namespace velmo::helper
