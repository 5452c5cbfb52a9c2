#pragma once

#include "platform/StatusItemHost.h"

#include <functional>
#include <vector>

namespace velmo::app {

// What the status item's menu does, item by item.
struct StatusMenuActions {
    std::function<void()> polishNow;
    std::function<void()> restartPanel;
    std::function<void()> restartFiles;
    std::function<void()> checkForUpdates;
    std::function<void()> openStartupApplications;
    std::function<void()> about;
    std::function<void()> quit;
};

// The menu, in order: "Polish Now"; "Restart Panel" (disabled where the desktop's panel cannot
// be restarted cleanly), "Restart Files"; "Check for Updates…" only when updates are configured,
// "Open Startup Applications"; "About Velmo"; "Quit Velmo" on Ctrl+Q.
std::vector<platform::StatusMenuItem> statusMenu(const StatusMenuActions& actions,
                                                 bool updatesConfigured, bool canRestartPanel);

} // namespace velmo::app
