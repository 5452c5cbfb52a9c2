#pragma once

// The calls a bus carries that match a rule, counted as dbus-monitor sees them: what a test
// reads to tell whether a peer (a tray host) made a call at all, apart from what came of it.
#include "tests/support/EventLoop.h"

#include <QByteArray>
#include <QProcess>
#include <QString>

namespace velmo::test {

class BusCalls {
public:
    // `rule` is a match rule without its type: "interface='...',member='...'".
    explicit BusCalls(QString rule) : rule_(std::move(rule)) {}
    ~BusCalls() {
        if (monitor_.state() != QProcess::NotRunning) {
            monitor_.terminate();
            monitor_.waitForFinished(5000);
        }
    }
    BusCalls(const BusCalls&) = delete;
    BusCalls& operator=(const BusCalls&) = delete;

    // True once the monitor watches the bus at `address`: it loses its own name as it becomes a
    // monitor, and sees every call made after that.
    bool start(const QString& address, int ms = 5000) {
        monitor_.start("dbus-monitor", {"--address", address, "type='method_call'," + rule_});
        watching_ = monitor_.waitForStarted(ms) && waitUntil(
                                                       [this] {
                                                           read();
                                                           return seen_.contains("NameLost");
                                                       },
                                                       ms);
        return watching_;
    }
    bool watching() const { return watching_; }

    // The matching calls seen so far.
    int count() {
        read();
        return static_cast<int>(seen_.count("\nmethod call "));
    }

private:
    void read() { seen_ += monitor_.readAllStandardOutput(); }

    QString rule_;
    QProcess monitor_;
    QByteArray seen_{"\n"};
    bool watching_ = false;
};

} // namespace velmo::test
