#include "app/SingleInstance.h"

#include "runtime/Log.h"

#include <QDBusConnectionInterface>
#include <fmt/format.h>

namespace velmo::app {

SingleInstance::Claim SingleInstance::claim(const QDBusConnection& bus) {
    using runtime::Log;
    if (!bus.isConnected() || bus.interface() == nullptr) {
        Log::warning(runtime::logcat::app,
                     "no session bus: running without the one-instance check");
        return Claim::noBus;
    }
    const auto reply =
        bus.interface()->registerService(kBusName, QDBusConnectionInterface::DontQueueService,
                                         QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid()) {
        Log::warning(runtime::logcat::app, fmt::format("session bus error, running on: {}",
                                                       reply.error().message().toStdString()));
        return Claim::noBus;
    }
    if (reply.value() == QDBusConnectionInterface::ServiceRegistered) {
        return Claim::owned;
    }
    return Claim::alreadyRunning;
}

} // namespace velmo::app
