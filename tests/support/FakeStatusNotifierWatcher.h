#pragma once

#include <QDBusVirtualObject>
#include <QMutex>
#include <QStringList>

namespace velmo::test {

// The tray host's registry of items (org.kde.StatusNotifierWatcher), as a desktop panel runs it:
// it says a host is present, so toolkits export their tray items, and records each item that
// registers. Serve it with BusService under kService at kPath.
class FakeStatusNotifierWatcher final : public QDBusVirtualObject {
public:
    static constexpr const char* kService = "org.kde.StatusNotifierWatcher";
    static constexpr const char* kPath = "/StatusNotifierWatcher";

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

    // The items registered so far: (service or path as given, the sender's unique name).
    struct Item {
        QString given;
        QString sender;
    };
    QList<Item> items() const;

private:
    QVariant property(const QString& name) const;

    mutable QMutex mutex_;
    QList<Item> items_;
};

} // namespace velmo::test
