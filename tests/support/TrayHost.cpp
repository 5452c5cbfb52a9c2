#include "tests/support/TrayHost.h"

#include "tests/support/EventLoop.h"

#include <QDBusMessage>

namespace velmo::test {

TrayHost::TrayHost(PrivateBus& bus)
    : bus_(bus), watcher_(new FakeStatusNotifierWatcher),
      service_(std::make_unique<BusService>(bus.address(), FakeStatusNotifierWatcher::kService,
                                            FakeStatusNotifierWatcher::kPath, watcher_)) {}

TrayHost::~TrayHost() = default;

QString TrayHost::waitForItem(int ms) {
    if (item_.isEmpty() && waitUntil([this] { return !watcher_->items().isEmpty(); }, ms)) {
        const auto item = watcher_->items().front();
        // Toolkits give their own bus name, or a path under their unique name.
        item_ = item.given.startsWith('/') ? item.sender : item.given;
    }
    return item_;
}

bool TrayHost::appAnswers(int ms) {
    if (waitForItem(ms).isEmpty()) {
        return false;
    }
    auto call = QDBusMessage::createMethodCall(item_, "/StatusNotifierItem",
                                               "org.freedesktop.DBus.Properties", "Get");
    call << QString("org.kde.StatusNotifierItem") << QString("Id");
    const QDBusMessage reply = bus_.connect("tray-host").call(call, QDBus::Block, ms);
    return reply.type() == QDBusMessage::ReplyMessage;
}

bool TrayHost::activate(int ms, int x, int y) {
    if (waitForItem(ms).isEmpty()) {
        return false;
    }
    auto call = QDBusMessage::createMethodCall(item_, "/StatusNotifierItem",
                                               "org.kde.StatusNotifierItem", "Activate");
    call << x << y;
    const QDBusMessage reply = bus_.connect("tray-host").call(call, QDBus::Block, ms);
    return reply.type() == QDBusMessage::ReplyMessage;
}

} // namespace velmo::test
