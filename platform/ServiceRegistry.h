#pragma once

#include "runtime/Task.h"

#include <optional>
#include <string>

namespace velmo::platform {

// The helper daemon's registration with the system's service manager.
class ServiceRegistry {
public:
    // Raw status values, as the service manager reports them.
    static constexpr int kNotRegistered = 0;
    static constexpr int kEnabled = 1;
    static constexpr int kRequiresApproval = 2;
    static constexpr int kNotFound = 3;
    static constexpr int kUnknown = -1;

    virtual ~ServiceRegistry() = default;

    // Synchronous, bounded: the current raw status.
    virtual int status() = 0;
    // Synchronous, bounded: nullopt on success, else the error's description.
    virtual std::optional<std::string> registerService() = 0;
    // Lets the installed daemon take over: a running one ends by itself once idle or upgraded,
    // and the next connection starts the installed binary afresh. Callers drop their own
    // connection first. nullopt on success, else the error's description.
    virtual runtime::Task<std::optional<std::string>> unregisterService() = 0;
};

} // namespace velmo::platform
