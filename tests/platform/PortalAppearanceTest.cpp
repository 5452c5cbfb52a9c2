// The Linux appearance source against a stand-in for the desktop portal on a private session
// bus (dbus-run-session), answering Read and sending SettingChanged as the real one does.
#include "platform/linux/LinuxAppearanceSource.h"
#include "runtime/ManualScheduler.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

namespace velmo::platform {
namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");

class FakePortal final : public QDBusVirtualObject {
public:
    explicit FakePortal(QDBusConnection bus) : bus_(std::move(bus)) {}
    std::uint32_t scheme = 1;

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != kInterface || message.member() != QStringLiteral("Read")) {
            return false;
        }
        // Read nests the value in a second variant.
        const QVariant inner = QVariant::fromValue(QDBusVariant(QVariant::fromValue(scheme)));
        connection.send(message.createReply(QVariant::fromValue(QDBusVariant(inner))));
        return true;
    }

    void change(std::uint32_t value) {
        scheme = value;
        auto signal =
            QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("SettingChanged"));
        signal << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme")
               << QVariant::fromValue(QDBusVariant(QVariant::fromValue(value)));
        bus_.send(signal);
    }

private:
    QDBusConnection bus_;
};

TEST(PortalAppearanceTest, ReadsAndFollowsTheColorScheme) {
    if (!QDBusConnection::sessionBus().isConnected()) {
        GTEST_SKIP() << "needs a session bus";
    }
    // The portal has a connection of its own, as a separate process would.
    auto bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("portal"));
    ASSERT_TRUE(bus.isConnected());
    FakePortal portal(bus);
    // It answers from a thread of its own, since the app's first read blocks its main thread.
    QThread portalThread;
    portal.moveToThread(&portalThread);
    portalThread.start();
    ASSERT_TRUE(bus.registerVirtualObject(kPath, &portal));
    ASSERT_TRUE(bus.registerService(kService));

    runtime::ManualScheduler sched;
    LinuxAppearanceSource source(sched);
    EXPECT_TRUE(source.isDark());

    portal.change(2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !source.isDark(); }, 3000));
    portal.change(1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return source.isDark(); }, 3000));

    bus.unregisterService(kService);
    bus.unregisterObject(kPath);
    QDBusConnection::disconnectFromBus(QStringLiteral("portal"));
    portalThread.quit();
    portalThread.wait();
}

} // namespace
} // namespace velmo::platform
