#pragma once

#include "runtime/Scheduler.h"
#include "runtime/Subscription.h"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace velmo::platform {

// How an application presents itself: regular ones show in the menus, accessory ones do not.
enum class ActivationPolicy { regular = 0, accessory = 1, prohibited = 2 };

// The bundle identifier of this application.
inline constexpr const char* ownBundleIdentifier = "com.qv.velmo";

// One process of a desktop application. An application's identity (its bundle identifier) is its
// desktop-file id; several processes may share one.
struct RunningApp {
    int pid = 0;
    std::string bundleIdentifier;
    std::string localizedName;
    // The desktop entry the identity came from; empty for this application itself.
    std::string desktopFilePath;
    std::optional<std::string> executablePath;
    ActivationPolicy activationPolicy = ActivationPolicy::regular;
    // A themed icon name or an absolute icon path, as the desktop entry gives it.
    std::optional<std::string> icon;
    std::optional<runtime::WallTime> launchDate;

    bool operator==(const RunningApp&) const = default;
};

// launched: the first process of an application appeared; terminated: its last one ended.
// processExited: one process of an application ended (also the last, before terminated), for
// whoever keeps per-process state; it is not an application event.
enum class AppEventKind { launched, activated, terminated, processExited };

struct AppEvent {
    AppEventKind kind = AppEventKind::launched;
    RunningApp app;

    bool operator==(const AppEvent&) const = default;
};

// What the process list knows of a process when it first sees it, or sees its name change.
struct ProcessFacts {
    int pid = 0;
    int parentPid = 0;
    std::string name;
    std::optional<std::string> executablePath;
    std::optional<runtime::WallTime> launchDate;

    bool operator==(const ProcessFacts&) const = default;
};

// The running desktop applications, their windows, and polite requests to quit.
//
// The process list feeds it: notes each new or changed process and ends every pass with the
// pids still alive, so the registry never scans /proc on its own. Windows come from the window
// manager and are followed as they change.
class RunningAppRegistry {
public:
    virtual ~RunningAppRegistry() = default;

    // The running applications, oldest launch first.
    virtual std::vector<RunningApp> runningApplications() const = 0;
    // The application of one process, or null for a plain process. Valid until the registry
    // next changes.
    virtual const RunningApp* applicationFor(int pid) const = 0;
    // The application that owns the active window.
    virtual std::optional<RunningApp> frontmostApplication() const = 0;

    // False under Wayland or when no window manager answers: then nothing counts as on screen
    // and nothing can be asked to quit.
    virtual bool hasWindowList() const = 0;
    // The pids of applications with a window on screen: not minimised, and on the current
    // desktop or on all. A window counts for every process of its application. Empty without a
    // window list.
    virtual std::set<int> onScreenWindowOwnerPids() const = 0;
    // Asks the application (all its processes) to close its windows politely; never signals a
    // process. A window already asked is not asked again while it stays. False when there was no
    // window to ask.
    virtual bool requestQuit(const RunningApp& app) = 0;

    // Launches, activations and exits of applications, delivered on a later pass.
    virtual runtime::Subscription observe(std::function<void(const AppEvent&)> fn) = 0;

    // Called by the process list for a process seen for the first time or whose name changed.
    virtual void noteProcess(const ProcessFacts& facts) = 0;
    // Called at the end of each pass of the process list with every pid seen in it.
    virtual void endProcessPass(const std::vector<int>& alivePids) = 0;
};

} // namespace velmo::platform
