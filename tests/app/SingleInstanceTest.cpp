#include "app/SingleInstance.h"
#include "tests/support/PrivateBus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QThread>
#include <gtest/gtest.h>

using velmo::app::SingleInstance;

namespace {

TEST(SingleInstance, FirstOwnsTheNameSecondFindsItTakenAndItFreesOnExit) {
    velmo::test::PrivateBus bus;
    ASSERT_TRUE(bus.started());
    QDBusConnection second = bus.connect("second");
    QString firstName;
    {
        QDBusConnection first = bus.connect("first");
        EXPECT_EQ(SingleInstance::claim(first), SingleInstance::Claim::owned);
        // Neither queued nor taking over: the running one keeps the name.
        EXPECT_EQ(SingleInstance::claim(second), SingleInstance::Claim::alreadyRunning);
        EXPECT_EQ(SingleInstance::claim(second), SingleInstance::Claim::alreadyRunning);
        EXPECT_EQ(second.interface()->serviceOwner(SingleInstance::kBusName).value(),
                  first.baseService());
        firstName = first.baseService();
    }
    // The first one quits. A second start that gave up must not have been queued for the name:
    // it would have taken it over here.
    QDBusConnection::disconnectFromBus("first");
    QDeadlineTimer deadline(5000);
    while (second.interface()->isServiceRegistered(firstName).value() && !deadline.hasExpired()) {
        QThread::msleep(5);
    }
    ASSERT_FALSE(second.interface()->isServiceRegistered(firstName).value());
    EXPECT_FALSE(second.interface()->isServiceRegistered(SingleInstance::kBusName).value());
    QDBusConnection third = bus.connect("third");
    EXPECT_EQ(SingleInstance::claim(third), SingleInstance::Claim::owned);
}

TEST(SingleInstance, NoBusRunsAlone) {
    const QDBusConnection none =
        QDBusConnection::connectToBus(QString("unix:path=/nonexistent/bus"), "velmo-no-bus");
    EXPECT_EQ(SingleInstance::claim(none), SingleInstance::Claim::noBus);
}

} // namespace
