#pragma once

// What a tray host reads from an app's StatusNotifierItem, read the same way over the bus.
#include <QDBusConnection>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace velmo::test {

// A property of the item at /StatusNotifierItem, read raw through org.freedesktop.DBus.Properties
// so its type needs no registering; invalid when the call fails.
QVariant itemProperty(QDBusConnection bus, const QString& service, const char* name);

// A property of the tray host's org.kde.StatusNotifierWatcher, read the same way.
QVariant watcherProperty(QDBusConnection bus, const char* name);

// The exported menu's top level as com.canonical.dbusmenu's GetLayout gives it: the layout's
// revision, and each entry's id and label ("-" for a separator); `read` is false when the call
// fails.
struct MenuLayout {
    bool read = false;
    uint revision = 0;
    QList<int> ids;
    QStringList labels;
};
MenuLayout menuLayout(QDBusConnection bus, const QString& service, const QString& path);

// The labels of the exported menu's top level (com.canonical.dbusmenu's GetLayout), "-" for a
// separator; empty when the call fails.
QStringList menuLabels(QDBusConnection bus, const QString& service, const QString& path);

} // namespace velmo::test
