#pragma once

#include "platform/RunningAppRegistry.h"

#include <string>

namespace velmo::shell {

// Asks other applications to quit, politely: their windows are closed through the window
// manager, so each app can save or ask about unsaved work. Never a signal.
class AppQuitter {
public:
    explicit AppQuitter(platform::RunningAppRegistry& registry) : registry_(registry) {}

    // Asks the first running application that matches the display name; false when nothing
    // matched or it had no window to close.
    bool quitByName(const std::string& name);
    // Asks the running application with this desktop-file id (never this one); false when none
    // runs or it had no window to close. For callers that already know which app they mean:
    // two apps may share a display name, never an id.
    bool quitApplication(const std::string& desktopId);
    // Asks every regular application, other than this one, that has no window on screen.
    // Without a window list nothing can be told apart, so nothing is quit.
    void quitHiddenApps();

    // The matching rule; `lowerName` is already lower-cased.
    static bool matches(const platform::RunningApp& app, const std::string& lowerName);
    static std::string lowered(const std::string& text);

private:
    platform::RunningAppRegistry& registry_;
};

} // namespace velmo::shell
