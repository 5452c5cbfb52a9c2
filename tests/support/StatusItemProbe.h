#pragma once

// What a tray host reads from an app's StatusNotifierItem, read the same way over the bus.
#include <QDBusConnection>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace velmo::test {

// A property of the item at /StatusNotifierItem, read raw through org.freedesktop.DBus.Properties
// so its type needs no registering; invalid when the call fails.
QVariant itemProperty(QDBusConnection bus, const QString& service, const char* name);

// A property of the tray host's org.kde.StatusNotifierWatcher, read the same way.
QVariant watcherProperty(QDBusConnection bus, const char* name);

// The labels of the exported menu's top level (com.canonical.dbusmenu's GetLayout), "-" for a
// separator; empty when the call fails.
QStringList menuLabels(QDBusConnection bus, const QString& service, const QString& path);

} // namespace velmo::test
