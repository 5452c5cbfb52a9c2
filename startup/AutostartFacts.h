#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmo::startup {

// What one XDG autostart entry says about itself.
struct AutostartFacts {
    std::string id;      // desktop-file id, without ".desktop"
    std::string name;    // Name for the session's locale; empty without one
    std::string program; // TryExec, else the program its Exec line runs
    // Hidden=true or X-GNOME-Autostart-enabled=false: the user or the system switched it off.
    bool disabled = false;
    // OnlyShowIn / NotShowIn allow one of the session's desktops.
    bool runsInThisDesktop = true;
    // Part of the desktop session itself rather than an app: its entry names the desktops or a
    // session phase, or asks to be restarted; or it is plumbing shipped without those keys
    // (the polkit agent, which approving Velmo's own helper needs, accessibility, sound, the
    // keyring).
    bool desktopComponent = false;
    // The programs its Exec and TryExec lines name, as written (a bare name is looked for on the
    // search path): what its processes run.
    std::vector<std::string> programs;

    bool operator==(const AutostartFacts&) const = default;
};

// The session an entry is judged against.
struct AutostartSession {
    std::string currentDesktops; // XDG_CURRENT_DESKTOP, a ":"-separated list
    std::string locale;          // the messages locale
};

// nullopt when the text is not a valid desktop entry of type Application.
std::optional<AutostartFacts> autostartFacts(std::string_view id, std::string_view text,
                                             const AutostartSession& session);

} // namespace velmo::startup
