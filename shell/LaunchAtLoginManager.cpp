#include "shell/LaunchAtLoginManager.h"

#include "core/AppSettings.h"
#include "runtime/Log.h"

#include <fmt/format.h>

namespace velmo::shell {

using runtime::Log;
using runtime::logcat::loginItem;

void LaunchAtLoginManager::sync() {
    const bool system = item_.isEnabled();
    const bool setting = settings_.launchAtLogin.get();
    if (system == setting) {
        return;
    }
    Log::info(loginItem, fmt::format("syncing login item: setting={} system={}",
                                     setting ? "true" : "false", system ? "true" : "false"));
    apply(setting);
}

void LaunchAtLoginManager::apply(bool enabled) {
    if (const auto error = item_.setEnabled(enabled)) {
        Log::error(loginItem, fmt::format("login item update failed: {}", *error));
    }
}

} // namespace velmo::shell
