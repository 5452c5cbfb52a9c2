// The tests' own bus must never start what the machine has installed: on a desktop, a
// notification server in the session's service folders would otherwise answer in place of the
// tests' stand-in. The machine's own session configuration is run next to it, so the simulated
// installation is shown to be one that a session bus would act on.
#include "tests/support/PrivateBus.h"
#include "tests/support/EventLoop.h"
#include "tests/support/TempDir.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

using velmo::test::PrivateBus;
using velmo::test::TempDir;

const QString kNotifications = QStringLiteral("org.freedesktop.Notifications");

// A machine with a notification server installed where the session's service folders are
// looked for ($XDG_DATA_DIRS/dbus-1/services); starting it leaves a marker file.
struct InstalledServer {
    TempDir dir;
    std::string marker = dir.file("started");

    InstalledServer() {
        dir.write("share/dbus-1/services/org.freedesktop.Notifications.service",
                  "[D-BUS Service]\nName=org.freedesktop.Notifications\nExec=/bin/sh -c \": > '" +
                      marker + "'\"\n");
        dir.write("home/.keep", "");
        dir.write("run/.keep", "");
    }

    QProcessEnvironment environment() const {
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_DATA_DIRS", QString::fromStdString(dir.file("share")));
        env.insert("XDG_DATA_HOME", QString::fromStdString(dir.file("home")));
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(dir.file("run")));
        return env;
    }
};

TEST(PrivateBus, StartsNothingTheMachineHasInstalled) {
    const auto started = [](const InstalledServer& s) { return std::filesystem::exists(s.marker); };
    struct Case {
        const char* what;
        PrivateBus::Config config;
        bool startsTheServer;
    };
    const Case cases[] = {
        {"the tests' bus", PrivateBus::Config::tests, false},
        {"a bus from the machine's session config", PrivateBus::Config::machineSession, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        InstalledServer installed;
        PrivateBus bus(c.config, installed.environment());
        ASSERT_TRUE(bus.started()) << "dbus-daemon did not start";
        auto connection = bus.connect("probe");
        ASSERT_TRUE(connection.isConnected());
        auto* daemon = connection.interface();

        const QStringList activatable = daemon->activatableServiceNames().value();
        EXPECT_EQ(activatable.contains(kNotifications), c.startsTheServer)
            << activatable.join(' ').toStdString();

        // A call to a name nobody owns asks the bus to start its service, as the app's first
        // notification does.
        const QDBusPendingCall pending = connection.asyncCall(
            QDBusMessage::createMethodCall(kNotifications, "/org/freedesktop/Notifications",
                                           kNotifications, "GetCapabilities"),
            10000);
        velmo::test::waitUntil([&] { return pending.isFinished() || started(installed); }, 10000);
        EXPECT_EQ(started(installed), c.startsTheServer);
        if (c.startsTheServer) {
            continue;
        }
        ASSERT_TRUE(pending.isFinished());
        EXPECT_EQ(pending.error().name().toStdString(),
                  "org.freedesktop.DBus.Error.ServiceUnknown");
        EXPECT_EQ(daemon->startService(kNotifications).error().name().toStdString(),
                  "org.freedesktop.DBus.Error.ServiceUnknown");
        EXPECT_FALSE(daemon->isServiceRegistered(kNotifications).value());
        EXPECT_FALSE(started(installed));
        EXPECT_EQ(activatable.join(' ').toStdString(), "org.freedesktop.DBus");
    }
}

} // namespace
