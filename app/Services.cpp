#include "app/Services.h"

#include "platform/linux/GroupMembership.h"
#include "protocol/Constants.h"

#include <climits>
#include <cstdlib>
#include <unistd.h>

namespace velmo::app {
namespace {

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
      helper(scheduler, helperConnector, serviceRegistry, processRunner, helperOptions()) {}

} // namespace velmo::app
