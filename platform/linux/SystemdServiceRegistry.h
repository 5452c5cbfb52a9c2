#pragma once

#include "platform/ServiceRegistry.h"

#include <QDBusConnection>
#include <QString>
#include <functional>

namespace velmo::platform {

// The helper's registration on systemd, over its D-Bus API on the system bus:
//   status: socket unit not found → not found; user not in the group velmo → requires approval;
//           socket not active → not registered; else enabled; masked or unreachable → unknown.
//   register and unregister need no authorisation and make no unit calls: the daemon ends itself
//   when idle or upgraded, and the socket starts the installed binary on the next connection.
//   register: the socket must be listening (approval enabled it). unregister: nothing to wait
//   for; fails only when systemd cannot be asked.
// Every call blocks for at most a second and never asks for interactive authorisation.
class SystemdServiceRegistry final : public ServiceRegistry {
public:
    static constexpr const char* kSocketUnit = "velmo-helper.socket";
    static constexpr const char* kServiceUnit = "velmo-helper.service";

    SystemdServiceRegistry(QDBusConnection bus, std::function<bool()> userIsInHelperGroup);

    int status() override;
    std::optional<std::string> registerService() override;
    runtime::Task<std::optional<std::string>> unregisterService() override;

private:
    struct UnitState {
        QString loadState;
        QString activeState;
    };
    std::optional<UnitState> unitState(const QString& unit, QString* error);

    QDBusConnection bus_;
    std::function<bool()> inGroup_;
};

} // namespace velmo::platform
