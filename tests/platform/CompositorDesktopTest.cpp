// Runs under Xvfb with openbox (the "desktop" label); starts and stops a compositor itself.
#include "platform/linux/XcbCompositor.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace {
// Chosen before the test main builds the application: this program needs the X server.
const bool kUsesX11 = [] {
    if (std::getenv("DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    return true;
}();

// Reads the display's events meanwhile: that is how the reports of changes come.
bool eventually(const std::function<bool()>& condition) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 5000) {
        QCoreApplication::processEvents();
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
    std::vector<bool> told;
    const auto watch = compositor.observe([&](bool running) { told.push_back(running); });
    const auto toldSoFar = [&](std::vector<bool> want) {
        return eventually([&] { return told == want; });
    };

    QProcess manager;
    manager.start(xcompmgr, {});
    ASSERT_TRUE(manager.waitForStarted());
    EXPECT_TRUE(eventually([&] { return compositor.running(); }));
    EXPECT_TRUE(toldSoFar({true}));

    manager.terminate();
    manager.waitForFinished();
    EXPECT_TRUE(eventually([&] { return !compositor.running(); }));
    EXPECT_TRUE(toldSoFar({true, false}));

    // A crash: the server takes the selection from a connection that closed without a word.
    manager.start(xcompmgr, {});
    ASSERT_TRUE(manager.waitForStarted());
    EXPECT_TRUE(toldSoFar({true, false, true}));
    manager.kill();
    manager.waitForFinished();
    EXPECT_TRUE(toldSoFar({true, false, true, false}));
    EXPECT_FALSE(compositor.running());
}
