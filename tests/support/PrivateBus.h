#pragma once

#include "tests/support/TempDir.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QThread>
#include <functional>
#include <memory>

namespace velmo::test {

// A dbus-daemon of the test's own on a socket in a temporary folder, so no test reaches the
// session's or the system's bus.
class PrivateBus {
public:
    enum class Config {
        // The tests' own (session-bus.conf here): no service folders, so a name the test does
        // not serve itself is never started from what the machine has installed.
        tests,
        // The machine's own session configuration, for a test that shows what the tests' one
        // keeps out.
        machineSession,
    };

    // The tests' configuration file, which the desktop tests' session bus uses too.
    static QString testsConfigFile();

    explicit PrivateBus(
        Config config = Config::tests,
        const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    bool started() const { return !address_.isEmpty(); }
    const QString& address() const { return address_; }
    // A new named connection to the bus; disconnected when the bus goes away.
    QDBusConnection connect(const QString& name);

private:
    TempDir dir_;
    QProcess daemon_;
    QString address_;
    QStringList connections_;
};

// A stand-in service on the private bus: `object` is served under `service` at `path` from a
// thread of its own, so blocking calls made on the test's thread get their answers.
class BusService {
public:
    BusService(const QString& address, const QString& service, const QString& path,
               QDBusVirtualObject* object,
               QDBusConnection::VirtualObjectRegisterOption option = QDBusConnection::SingleNode);
    ~BusService();
    BusService(const BusService&) = delete;
    BusService& operator=(const BusService&) = delete;

    // Sends a message (a signal, say) from the service's own connection.
    bool send(const QDBusMessage& message);
    // Leaves the bus, as a crashed or stopped service would.
    void stop();

private:
    QString connectionName_;
    QThread thread_;
    std::unique_ptr<QDBusVirtualObject> object_;
    bool connected_ = false;
};

// Returns once every signal sent so far through `send` (one connection's send) has reached the
// handlers on `receiver`: a last signal sent the same way comes in behind them, as the bus keeps
// each connection's messages in order. False if it has not come within `ms`.
bool signalsDelivered(QDBusConnection receiver,
                      const std::function<bool(const QDBusMessage&)>& send, int ms = 3000);

} // namespace velmo::test
