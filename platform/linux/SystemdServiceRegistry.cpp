#include "platform/linux/SystemdServiceRegistry.h"

#include "runtime/Log.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <fmt/format.h>

namespace velmo::platform {
namespace {

const QString kService = QStringLiteral("org.freedesktop.systemd1");
const QString kPath = QStringLiteral("/org/freedesktop/systemd1");
const QString kManager = QStringLiteral("org.freedesktop.systemd1.Manager");
const QString kUnitInterface = QStringLiteral("org.freedesktop.systemd1.Unit");
constexpr int kCallTimeoutMs = 1000;

QDBusMessage call(QDBusConnection& bus, QDBusMessage msg) {
    // A dialog from here would freeze the menu bar; nothing here needs authorisation anyway.
    msg.setInteractiveAuthorizationAllowed(false);
    return bus.call(msg, QDBus::Block, kCallTimeoutMs);
}

std::string describe(const QDBusMessage& reply) {
    const QString text = reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage();
    return text.isEmpty() ? std::string("no reply from systemd") : text.toStdString();
}

} // namespace

SystemdServiceRegistry::SystemdServiceRegistry(QDBusConnection bus,
                                               std::function<bool()> userIsInHelperGroup)
    : bus_(std::move(bus)), inGroup_(std::move(userIsInHelperGroup)) {}

std::optional<SystemdServiceRegistry::UnitState>
SystemdServiceRegistry::unitState(const QString& unit, QString* error) {
    auto load = QDBusMessage::createMethodCall(kService, kPath, kManager, "LoadUnit");
    load << unit;
    const auto loaded = call(bus_, load);
    if (loaded.type() != QDBusMessage::ReplyMessage || loaded.arguments().isEmpty()) {
        *error = QString::fromStdString(describe(loaded));
        return std::nullopt;
    }
    const auto path = qvariant_cast<QDBusObjectPath>(loaded.arguments().first()).path();
    UnitState state;
    for (auto [name, target] :
         {std::pair{"LoadState", &state.loadState}, std::pair{"ActiveState", &state.activeState}}) {
        auto get = QDBusMessage::createMethodCall(kService, path, "org.freedesktop.DBus.Properties",
                                                  "Get");
        get << kUnitInterface << QString::fromLatin1(name);
        const auto reply = call(bus_, get);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            *error = QString::fromStdString(describe(reply));
            return std::nullopt;
        }
        *target = qvariant_cast<QDBusVariant>(reply.arguments().first()).variant().toString();
    }
    return state;
}

int SystemdServiceRegistry::status() {
    QString error;
    const auto socket = unitState(kSocketUnit, &error);
    if (!socket || socket->loadState == "masked") {
        return kUnknown;
    }
    if (socket->loadState == "not-found") {
        return kNotFound;
    }
    if (!inGroup_ || !inGroup_()) {
        return kRequiresApproval;
    }
    return socket->activeState == "active" ? kEnabled : kNotRegistered;
}

std::optional<std::string> SystemdServiceRegistry::registerService() {
    QString error;
    const auto socket = unitState(kSocketUnit, &error);
    if (!socket) {
        return error.toStdString();
    }
    if (socket->activeState != "active") {
        return std::string("velmo-helper.socket is not listening; the helper needs approval");
    }
    return std::nullopt;
}

runtime::Task<std::optional<std::string>> SystemdServiceRegistry::unregisterService() {
    // Nothing is waited for: a running daemon ends by itself, 30 s after its last connection
    // closes or at once after answering once its binary was replaced, and nothing on the wire
    // asks it to finish sooner. The socket starts the installed binary on the next connection.
    // Only a service manager that cannot be asked is a failure.
    QString error;
    const auto state = unitState(kServiceUnit, &error);
    if (!state) {
        co_return error.toStdString();
    }
    if (state->activeState != "inactive" && state->activeState != "failed") {
        runtime::Log::info(runtime::logcat::helperClient,
                           fmt::format("{} is {}: it ends by itself once idle or replaced",
                                       kServiceUnit, state->activeState.toStdString()));
    }
    co_return std::nullopt;
}

} // namespace velmo::platform
