#include "tests/support/StatusItemProbe.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QVariantMap>

namespace velmo::test {

QVariant itemProperty(QDBusConnection bus, const QString& service, const char* name) {
    auto call = QDBusMessage::createMethodCall(service, "/StatusNotifierItem",
                                               "org.freedesktop.DBus.Properties", "Get");
    call << QString("org.kde.StatusNotifierItem") << QString(name);
    const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return {};
    }
    return reply.arguments().at(0).value<QDBusVariant>().variant();
}

QVariant watcherProperty(QDBusConnection bus, const char* name) {
    auto call =
        QDBusMessage::createMethodCall("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                                       "org.freedesktop.DBus.Properties", "Get");
    call << QString("org.kde.StatusNotifierWatcher") << QString(name);
    const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return {};
    }
    return reply.arguments().at(0).value<QDBusVariant>().variant();
}

MenuLayout menuLayout(QDBusConnection bus, const QString& service, const QString& path) {
    auto call =
        QDBusMessage::createMethodCall(service, path, "com.canonical.dbusmenu", "GetLayout");
    call << 0 << -1 << QStringList{};
    const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
    MenuLayout out;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2) {
        return out;
    }
    out.read = true;
    out.revision = reply.arguments().at(0).toUInt();
    const auto layout = reply.arguments().at(1).value<QDBusArgument>();
    int id = 0;
    QVariantMap props;
    layout.beginStructure();
    layout >> id >> props;
    layout.beginArray();
    while (!layout.atEnd()) {
        QDBusVariant child;
        layout >> child;
        const auto childArg = child.variant().value<QDBusArgument>();
        int childId = 0;
        QVariantMap childProps;
        childArg.beginStructure();
        childArg >> childId >> childProps;
        childArg.endStructure();
        out.ids << childId;
        if (childProps.value("type").toString() == "separator") {
            out.labels << "-";
        } else {
            out.labels << childProps.value("label").toString();
        }
    }
    layout.endArray();
    layout.endStructure();
    return out;
}

QStringList menuLabels(QDBusConnection bus, const QString& service, const QString& path) {
    return menuLayout(bus, service, path).labels;
}

} // namespace velmo::test
