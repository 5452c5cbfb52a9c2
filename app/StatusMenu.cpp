#include "app/StatusMenu.h"

#include "core/PlatformWords.h"

namespace velmo::app {

std::vector<platform::StatusMenuItem> statusMenu(const StatusMenuActions& actions,
                                                 bool updatesConfigured, bool canRestartPanel) {
    using platform::StatusMenuItem;
    const auto item = [](const char* title, const std::function<void()>& action) {
        StatusMenuItem entry;
        entry.title = core::platformText(title);
        entry.action = action;
        return entry;
    };
    std::vector<StatusMenuItem> menu;
    menu.push_back(item("Polish Now", actions.polishNow));
    menu.push_back(StatusMenuItem::separator());
    StatusMenuItem panel = item("Restart Dock", actions.restartPanel);
    panel.enabled = canRestartPanel;
    menu.push_back(panel);
    menu.push_back(item("Restart Finder", actions.restartFiles));
    menu.push_back(StatusMenuItem::separator());
    if (updatesConfigured) {
        menu.push_back(item("Check for Updates\u2026", actions.checkForUpdates));
    }
    menu.push_back(item("Open Login Items", actions.openStartupApplications));
    menu.push_back(StatusMenuItem::separator());
    menu.push_back(item("About Velmo", actions.about));
    menu.push_back(StatusMenuItem::separator());
    StatusMenuItem quit = item("Quit Velmo", actions.quit);
    quit.shortcut = "Ctrl+Q";
    menu.push_back(quit);
    return menu;
}

} // namespace velmo::app
