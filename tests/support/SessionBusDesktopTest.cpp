// The session bus the desktop tests run under (./dev test starts it with the tests' own
// configuration) starts nothing from the machine's service folders: on a desktop, the real
// notification server or portal would otherwise answer in place of a test's stand-in.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <gtest/gtest.h>

TEST(DesktopSessionBus, OffersNoServiceToStart) {
    auto bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.isConnected()) << "the desktop tests run under a session bus of their own";
    auto* daemon = bus.interface();
    EXPECT_EQ(daemon->activatableServiceNames().value().join(' ').toStdString(),
              "org.freedesktop.DBus")
        << "not the tests' bus configuration: run the desktop tests as ./dev test does";
    const auto started = daemon->startService("org.freedesktop.Notifications");
    EXPECT_EQ(started.error().name().toStdString(), "org.freedesktop.DBus.Error.ServiceUnknown");
}
