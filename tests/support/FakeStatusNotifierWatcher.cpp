#include "tests/support/FakeStatusNotifierWatcher.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QMutexLocker>

namespace velmo::test {
namespace {

constexpr const char* kInterface = "org.kde.StatusNotifierWatcher";

} // namespace

QString FakeStatusNotifierWatcher::introspect(const QString&) const {
    return R"(<interface name="org.kde.StatusNotifierWatcher">
  <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
  <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
  <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  <property name="ProtocolVersion" type="i" access="read"/>
  <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
  <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
  <signal name="StatusNotifierHostRegistered"/>
</interface>
<interface name="org.freedesktop.DBus.Properties">
  <method name="Get"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
  <method name="GetAll"><arg type="s" direction="in"/><arg type="a{sv}" direction="out"/></method>
</interface>
)";
}

QVariant FakeStatusNotifierWatcher::property(const QString& name) const {
    if (name == "IsStatusNotifierHostRegistered") {
        return true;
    }
    if (name == "ProtocolVersion") {
        return 0;
    }
    if (name == "RegisteredStatusNotifierItems") {
        QStringList list;
        for (const auto& item : items()) {
            list << item.given;
        }
        return list;
    }
    return {};
}

bool FakeStatusNotifierWatcher::handleMessage(const QDBusMessage& message,
                                              const QDBusConnection& connection) {
    const QString member = message.member();
    if (message.interface() == "org.freedesktop.DBus.Properties") {
        if (member == "Get" && message.arguments().size() == 2) {
            const QVariant v = property(message.arguments().at(1).toString());
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(v))));
            return true;
        }
        if (member == "GetAll") {
            QVariantMap all;
            for (const char* name : {"IsStatusNotifierHostRegistered", "ProtocolVersion",
                                     "RegisteredStatusNotifierItems"}) {
                all.insert(name, property(name));
            }
            connection.send(message.createReply(all));
            return true;
        }
        return false;
    }
    if (member == "RegisterStatusNotifierItem" && !message.arguments().isEmpty()) {
        const QString given = message.arguments().at(0).toString();
        {
            QMutexLocker lock(&mutex_);
            items_.append({given, message.service()});
        }
        connection.send(message.createReply());
        auto signal = QDBusMessage::createSignal(kPath, kInterface, "StatusNotifierItemRegistered");
        signal << given;
        connection.send(signal);
        return true;
    }
    if (member == "RegisterStatusNotifierHost") {
        connection.send(message.createReply());
        return true;
    }
    return false;
}

QList<FakeStatusNotifierWatcher::Item> FakeStatusNotifierWatcher::items() const {
    QMutexLocker lock(&mutex_);
    return items_;
}

} // namespace velmo::test
