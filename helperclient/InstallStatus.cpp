#include "helperclient/InstallStatus.h"

namespace velmo::helperclient {

InstallStatus InstallStatus::fromRaw(int raw) {
    switch (raw) {
    case 0:
        return notRegistered();
    case 1:
        return enabled();
    case 2:
        return requiresApproval();
    case 3:
        return notFound();
    default:
        return unknown(raw);
    }
}

std::string InstallStatus::description() const {
    switch (kind_) {
    case Kind::notRegistered:
        return "Not registered";
    case Kind::requiresApproval:
        return "Awaiting approval in System Settings";
    case Kind::enabled:
        return "Enabled";
    case Kind::notFound:
        return "Not found";
    case Kind::unknown:
        return "Unknown (" + std::to_string(raw_) + ")";
    }
    return "Unknown (" + std::to_string(raw_) + ")";
}

} // namespace velmo::helperclient
