#include "platform/linux/SystemdServiceRegistry.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PrivateBus.h"

#include <QCoro/QCoroTask>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <chrono>
#include <gtest/gtest.h>
#include <map>
#include <mutex>

using velmo::platform::ServiceRegistry;
using velmo::platform::SystemdServiceRegistry;

namespace {

// A stand-in for systemd's Manager: units with load and active states, calls recorded with
// whether interactive authorisation was allowed.
class FakeSystemd final : public QDBusVirtualObject {
public:
    struct Unit {
        QString load = "loaded";
        QString active = "inactive";
    };
    struct Call {
        QString member;
        QStringList args;
        bool interactive;
    };

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& m, const QDBusConnection& c) override {
        std::lock_guard lock(mutex);
        QStringList args;
        for (const auto& a : m.arguments()) {
            args << a.toString();
        }
        calls.push_back({m.member(), args, m.isInteractiveAuthorizationAllowed()});
        if (denyAll) {
            c.send(m.createErrorReply("org.freedesktop.DBus.Error.AccessDenied", "Access denied"));
            return true;
        }
        if (m.member() == "LoadUnit") {
            c.send(m.createReply(QVariant::fromValue(QDBusObjectPath(pathOf(args.value(0))))));
        } else if (m.member() == "StartUnit" || m.member() == "StopUnit") {
            if (deniedUnits.contains(args.value(0))) {
                c.send(
                    m.createErrorReply("org.freedesktop.DBus.Error.AccessDenied", "Access denied"));
                return true;
            }
            Unit& u = units[args.value(0)];
            u.active = m.member() == "StartUnit" ? "active" : "deactivating";
            c.send(m.createReply(
                QVariant::fromValue(QDBusObjectPath("/org/freedesktop/systemd1/job/1"))));
        } else if (m.member() == "Get") {
            const QString unit = unitAt(m.path());
            Unit& u = units[unit];
            QString value = args.value(1) == "LoadState" ? u.load : u.active;
            // A stopping service goes down after a couple of looks.
            if (args.value(1) == "ActiveState" && u.active == "deactivating" && ++looks >= 3) {
                u.active = "inactive";
            }
            c.send(m.createReply(QVariant::fromValue(QDBusVariant(value))));
        } else {
            c.send(m.createErrorReply("org.freedesktop.DBus.Error.UnknownMethod", m.member()));
        }
        return true;
    }

    static QString pathOf(const QString& unit) {
        QString escaped;
        for (QChar ch : unit) {
            if (ch.isLetterOrNumber()) {
                escaped += ch;
            } else {
                escaped += QString("_%1").arg(ch.unicode(), 2, 16, QChar('0'));
            }
        }
        return "/org/freedesktop/systemd1/unit/" + escaped;
    }
    QString unitAt(const QString& path) const {
        for (const auto& name : {QString("velmo-helper.socket"), QString("velmo-helper.service")}) {
            if (pathOf(name) == path) {
                return name;
            }
        }
        return path;
    }

    std::mutex mutex;
    std::map<QString, Unit> units;
    std::vector<Call> calls;
    QStringList deniedUnits;
    bool denyAll = false;
    int looks = 0;
};

// A private bus with the fake systemd served from its own thread, so the registry's blocking
// calls get answers.
class PrivateBusTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(bus.started()) << "dbus-daemon did not start"; }

    SystemdServiceRegistry registry(bool inGroup) {
        return SystemdServiceRegistry(client, [inGroup] { return inGroup; });
    }

    velmo::test::PrivateBus bus;
    FakeSystemd* fake = new FakeSystemd;
    velmo::test::BusService service{bus.address(), "org.freedesktop.systemd1",
                                    "/org/freedesktop/systemd1", fake, QDBusConnection::SubPath};
    QDBusConnection client = bus.connect("client");
};

} // namespace

TEST_F(PrivateBusTest, StatusFollowsTheMappingTable) {
    struct Case {
        const char* name;
        QString load;
        QString active;
        bool inGroup;
        int expected;
    };
    const Case cases[] = {
        {"not installed", "not-found", "inactive", true, ServiceRegistry::kNotFound},
        {"not installed, not in group", "not-found", "inactive", false, ServiceRegistry::kNotFound},
        {"not approved", "loaded", "active", false, ServiceRegistry::kRequiresApproval},
        {"socket stopped", "loaded", "inactive", true, ServiceRegistry::kNotRegistered},
        {"socket failed", "loaded", "failed", true, ServiceRegistry::kNotRegistered},
        {"listening", "loaded", "active", true, ServiceRegistry::kEnabled},
        {"masked", "masked", "inactive", true, ServiceRegistry::kUnknown},
    };
    for (const auto& c : cases) {
        fake->units["velmo-helper.socket"] = {c.load, c.active};
        EXPECT_EQ(registry(c.inGroup).status(), c.expected) << c.name;
    }
    fake->denyAll = true;
    EXPECT_EQ(registry(true).status(), ServiceRegistry::kUnknown);
}

// Neither register nor unregister calls a unit method: no polkit rule grants one, and systemd
// would not show polkit the job mode of a stop.
bool callsAUnitMethod(FakeSystemd& fake) {
    std::lock_guard lock(fake.mutex);
    for (const auto& c : fake.calls) {
        EXPECT_FALSE(c.interactive) << c.member.toStdString();
        if (c.member != "LoadUnit" && c.member != "Get") {
            return true;
        }
    }
    return false;
}

TEST_F(PrivateBusTest, RegisterOnlyFindsTheSocketApprovalEnabled) {
    fake->units["velmo-helper.socket"] = {"loaded", "active"};
    EXPECT_EQ(registry(true).registerService(), std::nullopt);
    fake->units["velmo-helper.socket"] = {"loaded", "inactive"};
    EXPECT_EQ(registry(true).registerService(),
              std::optional<std::string>(
                  "velmo-helper.socket is not listening; the helper needs approval"));
    EXPECT_FALSE(callsAUnitMethod(*fake));
    EXPECT_EQ(fake->units["velmo-helper.socket"].active, "inactive");
}

// The daemon ends by itself (30 s after its last connection, or once its binary was replaced) and
// nothing asks it to finish sooner: a running one is neither waited for nor a failure.
TEST_F(PrivateBusTest, UnregisterLeavesARunningDaemonToEndByItself) {
    for (const QString active : {"active", "deactivating", "inactive", "failed"}) {
        SCOPED_TRACE(active.toStdString());
        velmo::test::LogCapture log;
        {
            std::lock_guard lock(fake->mutex);
            fake->units["velmo-helper.service"] = {"loaded", active};
            fake->calls.clear();
            fake->looks = 0;
        }
        auto r = registry(true);
        EXPECT_EQ(QCoro::waitFor(r.unregisterService()), std::nullopt);
        EXPECT_FALSE(callsAUnitMethod(*fake));
        std::lock_guard lock(fake->mutex);
        EXPECT_EQ(fake->looks, active == "deactivating" ? 1 : 0) << "one look, no polling";
        EXPECT_EQ(fake->units["velmo-helper.service"].active, active) << "nothing stopped it";
        const bool running = active == "active" || active == "deactivating";
        EXPECT_EQ(log.contains("velmo-helper.service is " + active.toStdString() +
                               ": it ends by itself once idle or replaced"),
                  running);
    }
}

TEST_F(PrivateBusTest, UnregisterFailsOnlyWhenSystemdCannotBeAsked) {
    fake->units["velmo-helper.service"] = {"loaded", "active"};
    fake->denyAll = true;
    auto r = registry(true);
    EXPECT_EQ(QCoro::waitFor(r.unregisterService()), std::optional<std::string>("Access denied"));
    service.stop();
    EXPECT_TRUE(QCoro::waitFor(r.unregisterService()).has_value());
}

TEST_F(PrivateBusTest, AnUnreachableManagerIsUnknownAndRegisterFails) {
    service.stop();
    auto r = registry(true);
    EXPECT_EQ(r.status(), ServiceRegistry::kUnknown);
    EXPECT_TRUE(r.registerService().has_value());
}
