#pragma once

#include <functional>
#include <optional>
#include <string>

namespace velmo::runtime {

// The XDG base folders and the files Velmo keeps in them. The environment is injected so tests
// never reach the user's real folders.
class XdgPaths {
public:
    using Env = std::function<std::optional<std::string>(const char*)>;

    // Reads the real process environment.
    XdgPaths();
    explicit XdgPaths(Env env);

    std::string home() const;
    std::string configHome() const; // $XDG_CONFIG_HOME or ~/.config
    std::string stateHome() const;  // $XDG_STATE_HOME or ~/.local/state
    std::string dataHome() const;   // $XDG_DATA_HOME or ~/.local/share

    std::string defaultsFile() const;       // <config>/velmo/com.qv.velmo.plist
    std::string logFolder() const;          // <state>/velmo
    std::string crashReportsFolder() const; // <data>/velmo/CrashReports
    std::string autostartFolder() const;    // <config>/autostart

private:
    std::string base(const char* var, const char* fallback) const;
    Env env_;
};

} // namespace velmo::runtime
