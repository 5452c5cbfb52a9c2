#include "app/Services.h"

#include "core/BuildInfo.h"
#include "platform/linux/EwmhWindowList.h"
#include "platform/linux/GroupMembership.h"
#include "protocol/Constants.h"
#include "runtime/Log.h"

#include <QDBusConnection>
#include <climits>
#include <cstdlib>
#include <unistd.h>

namespace velmo::app {
namespace {

std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

std::unique_ptr<platform::HotkeyBackend> makeHotkeyBackend() {
    if (platform::isWaylandSession(environment)) {
        return std::make_unique<platform::PortalHotkeyBackend>(QDBusConnection::sessionBus());
    }
    return std::make_unique<platform::XcbHotkeyBackend>(environment);
}

std::string ownExecutable() {
    char resolved[PATH_MAX];
    if (::realpath("/proc/self/exe", resolved) == nullptr) {
        return {};
    }
    return resolved;
}

helperclient::HelperManagerOptions helperOptions() {
    helperclient::HelperManagerOptions o;
    o.setupToolPath = VELMO_LIBEXEC_DIR "/velmo-helper-setup";
    o.installedAppPath = VELMO_APP_EXE;
    o.executablePath = ownExecutable;
    return o;
}

} // namespace

Services::Services()
    : defaults(paths.defaultsFile()),
      serviceRegistry(
          QDBusConnection::systemBus(), scheduler,
          [] { return platform::isUserInGroup(::getuid(), std::string(protocol::kClientGroup)); }),
      helperConnector(scheduler, std::string(protocol::kSocketPath), 0),
      helper(scheduler, helperConnector, serviceRegistry, processRunner, helperOptions()),
      loginItem(paths.autostartFolder(), VELMO_APP_EXE), hotkeyBackend(makeHotkeyBackend()),
      notifier(QDBusConnection::sessionBus(), scheduler),
      updateWindow(desktop, std::string(core::buildVersion())) {
    if (shell::updatesConfigured(VELMO_UPDATE_PUBLIC_KEY, VELMO_UPDATE_FEED_URL)) {
        updateTransport = std::make_unique<platform::QtUpdateTransport>();
        updateChecker = std::make_unique<platform::HttpsUpdateChecker>(
            scheduler, *updateTransport,
            platform::HttpsUpdateChecker::Config{VELMO_UPDATE_FEED_URL, VELMO_UPDATE_PUBLIC_KEY,
                                                 std::string(core::buildVersion())});
    } else if (shell::updateKeyConfigured(VELMO_UPDATE_PUBLIC_KEY)) {
        runtime::Log::warning(runtime::logcat::app,
                              "update key set but the feed address is not https: no update checks");
    }
    updater = std::make_unique<shell::UpdaterManager>(shell::UpdaterManager::Dependencies{
        scheduler, defaults, updateChecker.get(), &updateWindow,
        [this](std::string_view level, std::string_view message) {
            diagnostics.log(level, message);
        }});
}

} // namespace velmo::app
