#include "app/BuildConfig.h"

#include "core/BuildInfo.h"
#include "protocol/Constants.h"
#include "runtime/Log.h"
#include "shell/UpdaterManager.h"

#include <climits>
#include <cstdlib>

namespace velmo::app {
namespace {

std::string ownExecutable() {
    char resolved[PATH_MAX];
    if (::realpath("/proc/self/exe", resolved) == nullptr) {
        return {};
    }
    return resolved;
}

} // namespace

helperclient::HelperManagerOptions helperManagerOptions() {
    helperclient::HelperManagerOptions o;
    o.setupToolPath = VELMO_LIBEXEC_DIR "/velmo-helper-setup";
    o.installedAppPath = VELMO_APP_EXE;
    o.executablePath = ownExecutable;
    return o;
}

platform::LinuxPlatformConfig linuxPlatformConfig() {
    platform::LinuxPlatformConfig c;
    c.appExecutable = VELMO_APP_EXE;
    c.helperSocketPath = std::string(protocol::kSocketPath);
    c.helperUid = 0;
    c.helperGroup = std::string(protocol::kClientGroup);
    if (shell::updatesConfigured(VELMO_UPDATE_PUBLIC_KEY, VELMO_UPDATE_FEED_URL)) {
        c.updates = platform::HttpsUpdateChecker::Config{
            VELMO_UPDATE_FEED_URL, VELMO_UPDATE_PUBLIC_KEY, std::string(core::buildVersion())};
    } else if (shell::updateKeyConfigured(VELMO_UPDATE_PUBLIC_KEY)) {
        runtime::Log::warning(runtime::logcat::app,
                              "update key set but the feed address is not https: no update checks");
    }
    return c;
}

} // namespace velmo::app
