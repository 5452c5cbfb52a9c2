// The tests' own bus must never start what the machine has installed: on a desktop, a
// notification server in the session's service folders would otherwise answer in place of the
// tests' stand-in. The machine's own session configuration is run next to it, so the simulated
// installation is shown to be one that a session bus would act on.
#include "tests/support/PrivateBus.h"
#include "tests/support/TempDir.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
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
    struct Case {
        const char* what;
        PrivateBus::Config config;
        bool startsTheServer;
        QString callError; // of a call to the server's name, which asks the bus to start it
    };
    const Case cases[] = {
        {"the tests' bus", PrivateBus::Config::tests, false,
         "org.freedesktop.DBus.Error.ServiceUnknown"},
        // The marker command exits without taking the name.
        {"a bus from the machine's session config", PrivateBus::Config::machineSession, true,
         "org.freedesktop.DBus.Error.Spawn.ChildExited"},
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
        EXPECT_EQ(activatable.contains(kNotifications), c.startsTheServer) << activatable.join(' ');

        auto call = QDBusMessage::createMethodCall(kNotifications, "/org/freedesktop/Notifications",
                                                   kNotifications, "GetCapabilities");
        const QDBusMessage reply = connection.call(call, QDBus::Block, 10000);
        EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage);
        EXPECT_EQ(reply.errorName(), c.callError);
        EXPECT_EQ(std::filesystem::exists(installed.marker), c.startsTheServer);
        EXPECT_FALSE(daemon->isServiceRegistered(kNotifications).value());

        if (!c.startsTheServer) {
            const auto started = daemon->startService(kNotifications);
            EXPECT_EQ(started.error().name(), "org.freedesktop.DBus.Error.ServiceUnknown");
            EXPECT_FALSE(std::filesystem::exists(installed.marker));
            EXPECT_EQ(activatable, QStringList{"org.freedesktop.DBus"});
        }
    }
}

} // namespace
