// Runs under Xvfb with openbox (the "desktop" label); starts and stops a compositor itself.
#include "platform/linux/XcbCompositor.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>

namespace {
// Chosen before the test main builds the application: this program needs the X server.
const bool kUsesX11 = [] {
    if (std::getenv("DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    return true;
}();

bool eventually(const std::function<bool()>& condition) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 5000) {
        if (condition()) {
            return true;
        }
        QThread::msleep(20);
    }
    return condition();
}

} // namespace

TEST(CompositorDesktop, FollowsACompositorThatComesAndGoes) {
    if (QGuiApplication::platformName() != "xcb") {
        GTEST_SKIP() << "needs an X server";
    }
    const QString xcompmgr = QStandardPaths::findExecutable("xcompmgr");
    if (xcompmgr.isEmpty()) {
        GTEST_SKIP() << "xcompmgr is not installed";
    }
    velmo::platform::XcbCompositor compositor;
    ASSERT_FALSE(compositor.running()) << "a compositor was already running";

    QProcess manager;
    manager.start(xcompmgr, {});
    ASSERT_TRUE(manager.waitForStarted());
    EXPECT_TRUE(eventually([&] { return compositor.running(); }));

    manager.terminate();
    manager.waitForFinished();
    EXPECT_TRUE(eventually([&] { return !compositor.running(); }));
}
