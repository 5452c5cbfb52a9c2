#pragma once

#include "platform/RunningAppRegistry.h"

#include <string>
#include <utility>

namespace velmo::test {

// One process of an application, as the fake registry lists it.
inline platform::RunningApp
runningApp(int pid, std::string id, std::string name, std::string desktopFile = {},
           platform::ActivationPolicy policy = platform::ActivationPolicy::regular) {
    platform::RunningApp a;
    a.pid = pid;
    a.bundleIdentifier = std::move(id);
    a.localizedName = std::move(name);
    a.desktopFilePath = std::move(desktopFile);
    a.activationPolicy = policy;
    return a;
}

} // namespace velmo::test
