#include "tests/support/PrivateBus.h"

#include <QEventLoop>
#include <QTimer>
#include <atomic>

namespace velmo::test {

QString PrivateBus::testsConfigFile() {
    return QStringLiteral(VELMO_TEST_BUS_CONFIG);
}

PrivateBus::PrivateBus(Config config, const QProcessEnvironment& environment) {
    const QString configArg =
        config == Config::tests ? "--config-file=" + testsConfigFile() : QString("--session");
    daemon_.setProcessEnvironment(environment);
    daemon_.start("dbus-daemon",
                  {configArg, "--nofork", "--print-address=1",
                   "--address=unix:path=" + QString::fromStdString(dir_.file("bus"))});
    if (daemon_.waitForReadyRead(5000)) {
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
}

PrivateBus::~PrivateBus() {
    for (const auto& name : connections_) {
        QDBusConnection::disconnectFromBus(name);
    }
    daemon_.kill();
    daemon_.waitForFinished();
}

QDBusConnection PrivateBus::connect(const QString& name) {
    connections_ << name;
    return QDBusConnection::connectToBus(address_, name);
}

BusService::BusService(const QString& address, const QString& service, const QString& path,
                       QDBusVirtualObject* object,
                       QDBusConnection::VirtualObjectRegisterOption option)
    : object_(object) {
    static std::atomic<int> counter{0};
    connectionName_ = QString("bus-service-%1").arg(counter++);
    thread_.start();
    object_->moveToThread(&thread_);
    QMetaObject::invokeMethod(
        object_.get(),
        [this, address, service, path, option] {
            auto c = QDBusConnection::connectToBus(address, connectionName_);
            c.registerService(service);
            c.registerVirtualObject(path, object_.get(), option);
        },
        Qt::BlockingQueuedConnection);
    connected_ = true;
}

void BusService::stop() {
    if (!connected_) {
        return;
    }
    connected_ = false;
    QMetaObject::invokeMethod(
        object_.get(), [this] { QDBusConnection::disconnectFromBus(connectionName_); },
        Qt::BlockingQueuedConnection);
}

bool BusService::send(const QDBusMessage& message) {
    bool sent = false;
    QMetaObject::invokeMethod(
        object_.get(), [&] { sent = QDBusConnection(connectionName_).send(message); },
        Qt::BlockingQueuedConnection);
    return sent;
}

BusService::~BusService() {
    stop();
    thread_.quit();
    thread_.wait();
}

bool signalsDelivered(QDBusConnection receiver,
                      const std::function<bool(const QDBusMessage&)>& send, int ms) {
    static std::atomic<int> counter{0};
    const QString path = QString("/org/velmo/test/barrier%1").arg(counter++);
    const QString interface = QStringLiteral("org.velmo.test.Barrier");
    const QString name = QStringLiteral("Passed");
    QEventLoop loop;
    if (!receiver.connect({}, path, interface, name, &loop, SLOT(quit()))) {
        return false;
    }
    // The match rule goes to the bus ahead of this call, so the bus has it once the answer comes.
    receiver.call(QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                 "org.freedesktop.DBus", "GetId"));
    bool passed = false;
    if (send(QDBusMessage::createSignal(path, interface, name))) {
        QTimer timeout;
        timeout.setSingleShot(true);
        QObject::connect(&timeout, &QTimer::timeout, &loop, [&loop] { loop.exit(1); });
        timeout.start(ms);
        passed = loop.exec() == 0;
    }
    receiver.disconnect({}, path, interface, name, &loop, SLOT(quit()));
    return passed;
}

} // namespace velmo::test
