// Quit's two ways to reach a running program: its windows, else its own processes.

#include "runtime/Log.h"
#include "startup/StartupItemService.h"

namespace velmo::startup {
namespace {

using runtime::Log;
using Outcome = platform::ProcessTerminator::Outcome;

constexpr std::string_view kLog = "startup";

const char* describe(Outcome outcome) {
    switch (outcome) {
    case Outcome::sent:
        return "asked to end";
    case Outcome::gone:
        return "had already ended";
    case Outcome::refused:
        return "could not be asked to end";
    }
    return "";
}

} // namespace

bool StartupItemService::askWindowsToClose(const std::string& bundleID) {
    // The registry lists each process; asking one asks the whole application.
    for (const auto& app : deps_.runningApps.runningApplications()) {
        if (app.bundleIdentifier == bundleID) {
            return deps_.runningApps.requestQuit(app);
        }
    }
    // Processes of the entry's program that no app names: each is asked through its own
    // windows, under no identity, so no application that took the name since is asked too.
    bool asked = false;
    for (const auto& counted : counted_) {
        if (!counted.byProgram || counted.app.bundleIdentifier != bundleID ||
            deps_.runningApps.applicationFor(counted.app.pid) != nullptr) {
            continue;
        }
        platform::RunningApp process = counted.app;
        process.bundleIdentifier.clear();
        asked = deps_.runningApps.requestQuit(process) || asked;
    }
    return asked;
}

// None of the program's processes has a window that could be asked: a tray applet, an agent, a
// daemon. Each is asked to end as the session asks it at log-out. A program with a window is
// never signalled, not even when the window stays: it may be asking the user whether to save.
void StartupItemService::terminateProcesses(const std::string& bundleID) {
    if (deps_.processTerminator == nullptr) {
        return;
    }
    if (!deps_.runningApps.hasWindowList()) {
        Log::info(kLog, "no window list: " + bundleID + " is not asked to end");
        return;
    }
    for (const auto& counted : counted_) {
        // A program's process that an app names since the scan is that app's now.
        if (counted.app.bundleIdentifier != bundleID ||
            (counted.byProgram && deps_.runningApps.applicationFor(counted.app.pid) != nullptr)) {
            continue;
        }
        const auto outcome =
            deps_.processTerminator->terminate({counted.app.pid, counted.startTicks});
        Log::info(kLog, "pid " + std::to_string(counted.app.pid) + " of " + bundleID + " " +
                            describe(outcome));
    }
}

} // namespace velmo::startup
