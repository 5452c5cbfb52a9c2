#pragma once

#include "platform/RunningAppRegistry.h"
#include "runtime/Published.h"

#include <functional>
#include <map>
#include <set>
#include <string>

namespace velmo::shell {

struct SuspendedAppInfo {
    std::string bundleID;
    std::string displayName;
    runtime::WallTime suspendedAt;
    bool operator==(const SuspendedAppInfo&) const = default;
};

// The processes that stand stopped on the app's account, so none is left frozen: a tracked app
// is resumed when the user brings it to the front, forgotten when it quits, and everything is
// resumed before the app quits. Main thread only.
class SuspendedAppsManager {
public:
    // Sends a signal to one process; 0 or the errno.
    using SignalSender = std::function<int(int pid, int signal)>;
    static SignalSender killSender();

    SuspendedAppsManager(runtime::Scheduler& scheduler, platform::RunningAppRegistry& registry,
                         SignalSender sendSignal = killSender());
    SuspendedAppsManager(const SuspendedAppsManager&) = delete;
    SuspendedAppsManager& operator=(const SuspendedAppsManager&) = delete;

    runtime::Published<std::set<int>> suspendedPIDs;
    runtime::Published<std::map<int, SuspendedAppInfo>> suspendedInfo;

    // Records a process the app stopped.
    void track(int pid, SuspendedAppInfo info);
    // Sends SIGCONT; true (and forgotten) when it was delivered.
    bool resume(int pid);
    // Tries each tracked process once.
    void resumeAll();

private:
    void onEvent(const platform::AppEvent& event);
    void forget(int pid);

    SignalSender sendSignal_;
    runtime::Subscription observer_;
};

} // namespace velmo::shell
