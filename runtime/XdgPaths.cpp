#include "runtime/XdgPaths.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace velmo::runtime {

XdgPaths::XdgPaths()
    : XdgPaths([](const char* name) -> std::optional<std::string> {
          if (const char* v = std::getenv(name)) {
              return std::string(v);
          }
          return std::nullopt;
      }) {}

XdgPaths::XdgPaths(Env env) : env_(std::move(env)) {}

std::string XdgPaths::home() const {
    if (auto h = env_("HOME"); h && !h->empty()) {
        return *h;
    }
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) {
        return pw->pw_dir;
    }
    return "/";
}

std::string XdgPaths::base(const char* var, const char* fallback) const {
    // The base-directory rules ignore relative paths.
    if (auto v = env_(var); v && !v->empty() && v->front() == '/') {
        return *v;
    }
    return home() + "/" + fallback;
}

std::string XdgPaths::configHome() const {
    return base("XDG_CONFIG_HOME", ".config");
}
std::string XdgPaths::stateHome() const {
    return base("XDG_STATE_HOME", ".local/state");
}
std::string XdgPaths::dataHome() const {
    return base("XDG_DATA_HOME", ".local/share");
}

std::string XdgPaths::defaultsFile() const {
    return configHome() + "/velmo/com.qv.velmo.plist";
}
std::string XdgPaths::logFolder() const {
    return stateHome() + "/velmo";
}
std::string XdgPaths::crashReportsFolder() const {
    return dataHome() + "/velmo/CrashReports";
}
std::string XdgPaths::autostartFolder() const {
    return configHome() + "/autostart";
}

} // namespace velmo::runtime
