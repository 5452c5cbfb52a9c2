#pragma once

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <functional>

namespace velmo::test {

// Runs the Qt event loop until `done` holds or `ms` have passed; returns `done()`. A ticking
// timer keeps the loop waking up, so a condition set from another thread is seen too.
inline bool waitUntil(const std::function<bool()>& done, int ms = 3000) {
    QTimer tick;
    tick.start(10);
    QElapsedTimer elapsed;
    elapsed.start();
    QEventLoop loop;
    while (!done() && elapsed.elapsed() < ms) {
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    }
    return done();
}

} // namespace velmo::test
