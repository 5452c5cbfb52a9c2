#include "platform/linux/SystemdServiceRegistry.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <chrono>

namespace velmo::platform {
namespace {

const QString kService = QStringLiteral("org.freedesktop.systemd1");
const QString kPath = QStringLiteral("/org/freedesktop/systemd1");
const QString kManager = QStringLiteral("org.freedesktop.systemd1.Manager");
const QString kUnitInterface = QStringLiteral("org.freedesktop.systemd1.Unit");
constexpr int kCallTimeoutMs = 1000;
constexpr auto kStopPoll = std::chrono::milliseconds(100);
constexpr int kStopPolls = 50; // five seconds, a little over systemd's usual stop time-out share

QDBusMessage call(QDBusConnection& bus, QDBusMessage msg) {
    // A dialog from here would freeze the menu bar: the polkit rule decides alone.
    msg.setInteractiveAuthorizationAllowed(false);
    return bus.call(msg, QDBus::Block, kCallTimeoutMs);
}

std::string describe(const QDBusMessage& reply) {
    const QString text = reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage();
    return text.isEmpty() ? std::string("no reply from systemd") : text.toStdString();
}

} // namespace

SystemdServiceRegistry::SystemdServiceRegistry(QDBusConnection bus, runtime::Scheduler& scheduler,
                                               std::function<bool()> userIsInHelperGroup)
    : bus_(std::move(bus)), sched_(&scheduler), inGroup_(std::move(userIsInHelperGroup)) {}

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

std::optional<std::string> SystemdServiceRegistry::callManager(const QString& method,
                                                               const QString& unit) {
    auto msg = QDBusMessage::createMethodCall(kService, kPath, kManager, method);
    msg << unit << QStringLiteral("replace");
    const auto reply = call(bus_, msg);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        return describe(reply);
    }
    return std::nullopt;
}

std::optional<std::string> SystemdServiceRegistry::registerService() {
    return callManager("StartUnit", kSocketUnit);
}

runtime::Task<std::optional<std::string>> SystemdServiceRegistry::unregisterService() {
    if (auto err = callManager("StopUnit", kServiceUnit)) {
        co_return err;
    }
    const auto alive = lifetime_.token();
    for (int i = 0; i < kStopPolls; ++i) {
        QString error;
        const auto state = unitState(kServiceUnit, &error);
        if (!state) {
            co_return error.toStdString();
        }
        if (state->activeState == "inactive" || state->activeState == "failed") {
            co_return std::nullopt;
        }
        co_await sched_->sleep(kStopPoll, alive);
        if (alive.cancelled()) {
            co_return std::string("service registry closed");
        }
    }
    co_return std::string("velmo-helper.service did not stop in time");
}

} // namespace velmo::platform
