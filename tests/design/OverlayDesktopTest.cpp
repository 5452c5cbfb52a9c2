// The overlays on a real X server (the "desktop" label: Xvfb and openbox), with xcompmgr started
// and stopped here: override-redirect, an empty input shape, clicks that reach the window
// beneath, and the blend the compositor puts on screen.
#include "design/CelebrationGlowController.h"
#include "design/EdgeGlowController.h"
#include "platform/fake/FakeAppearanceSource.h"
#include "platform/fake/FakeRunningAppRegistry.h"
#include "platform/linux/QtScreens.h"
#include "platform/linux/XcbCompositor.h"
#include "runtime/QtScheduler.h"
#include "tests/design/XProbe.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>

namespace velmo::design {
namespace {

// Chosen before the test main builds the application: this program needs the X server.
const bool kUsesX11 = [] {
    if (std::getenv("DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    return true;
}();

void pump(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
}

bool eventually(const std::function<bool()>& condition, int ms = 5000) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        if (condition()) {
            return true;
        }
        pump(20);
    }
    return condition();
}

// A plain white window under the overlays that counts the clicks it gets.
class Beneath final : public QWidget {
public:
    Beneath() : QWidget(nullptr, Qt::FramelessWindowHint) {}
    int presses = 0;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::white); }
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

using Rgb = testing::XProbe::Rgb;

struct OverlayDesktop : ::testing::Test {
    runtime::QtScheduler sched;
    AnimationClock clock{sched};
    platform::FakeAppearanceSource look{sched};
    Kit kit{clock, look};
    platform::XcbCompositor compositor;
    std::unique_ptr<platform::QtScreens> screens;
    platform::FakeRunningAppRegistry apps{sched};
    std::unique_ptr<testing::XProbe> x;
    QProcess xcompmgr;
    Beneath beneath;

    void SetUp() override {
        if (QGuiApplication::platformName() != "xcb") {
            GTEST_SKIP() << "needs an X server";
        }
        if (QStandardPaths::findExecutable("xcompmgr").isEmpty() ||
            QStandardPaths::findExecutable("xdotool").isEmpty()) {
            GTEST_SKIP() << "needs xcompmgr and xdotool";
        }
        ASSERT_FALSE(compositor.running()) << "a compositor was already running";
        screens = std::make_unique<platform::QtScreens>(sched);
        x = std::make_unique<testing::XProbe>();
        ASSERT_TRUE(x->connected());
        beneath.setGeometry(QGuiApplication::primaryScreen()->geometry());
        beneath.show();
        ASSERT_TRUE(eventually([&] { return beneath.isVisible(); }));
        pump(300);
    }
    void TearDown() override { stopCompositor(); }

    void startCompositor() {
        xcompmgr.start(QStandardPaths::findExecutable("xcompmgr"), {});
        ASSERT_TRUE(xcompmgr.waitForStarted());
        ASSERT_TRUE(eventually([&] { return compositor.running(); }));
    }
    void stopCompositor() {
        if (xcompmgr.state() != QProcess::NotRunning) {
            xcompmgr.terminate();
            xcompmgr.waitForFinished();
        }
    }

    // What X says of the overlay: mapped, out of the window manager's hands, no input area.
    void expectClickThroughOverlay(const QWidget* w) {
        ASSERT_NE(w, nullptr);
        const auto f = x->facts(static_cast<std::uintptr_t>(w->winId()));
        EXPECT_TRUE(f.viewable);
        EXPECT_TRUE(f.overrideRedirect);
        EXPECT_EQ(f.inputRectangles, 0) << "the input shape is not empty";
        EXPECT_FALSE(f.focused);
    }

    // A click in the top band reaches the window beneath.
    void expectClickPassesThrough() {
        const int before = beneath.presses;
        ASSERT_EQ(QProcess::execute("xdotool", {"mousemove", "640", "3", "click", "1"}), 0);
        EXPECT_TRUE(eventually([&] { return beneath.presses > before; }));
    }

    Rgb rootPixel(int px, int py) { return x->rootPixel(px, py); }
};

::testing::AssertionResult within(const Rgb& got, const Rgb& lo, const Rgb& hi) {
    const auto in = [](int v, int a, int b) { return v >= a - 2 && v <= b + 2; };
    if (in(got.r, lo.r, hi.r) && in(got.g, lo.g, hi.g) && in(got.b, lo.b, hi.b)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "(" << got.r << "," << got.g << "," << got.b << ") not within (" << lo.r << ","
           << lo.g << "," << lo.b << ")...(" << hi.r << "," << hi.g << "," << hi.b << ") ±2";
}

TEST_F(OverlayDesktop, EdgeGlowBreathesClickThroughOverTheDesktop) {
    startCompositor();
    runtime::Published<double> ring{sched, 0.95};
    runtime::Published<double> calm{sched, 0.0};
    EdgeGlowController glow(kit, compositor, *screens, apps);
    glow.enable(ring, calm);
    ASSERT_TRUE(eventually([&] { return glow.shown(); }));
    pump(1600); // past the 1.2-s fade-in
    expectClickThroughOverlay(glow.window());
    expectClickPassesThrough();
    // At p = 0.95 the colour is orange 5/6 of the way to red, (232, 72, 39), at 0.335 fading
    // over 100 px: 0.3266 at row 2, times a breath between 0.85 and 1, over white.
    EXPECT_TRUE(within(rootPixel(640, 2), {248, 195, 184}, {249, 204, 195}));
    EXPECT_TRUE(within(rootPixel(640, 400), {255, 255, 255}, {255, 255, 255}));
    glow.stop();
}

// A steady glow breathes its window's opacity and never repaints: only the display's report of
// the compositor's going takes it down. Killed, as in a crash, the compositor leaves the white
// desktop beneath, not a black screen; started again, it brings the glow back.
TEST_F(OverlayDesktop, ASteadyGlowLeavesWithTheCompositorAndComesBackWithIt) {
    startCompositor();
    runtime::Published<double> ring{sched, 1.0};
    runtime::Published<double> calm{sched, 0.0};
    EdgeGlowController glow(kit, compositor, *screens, apps);
    glow.enable(ring, calm);
    ASSERT_TRUE(eventually([&] { return glow.shown(); }));
    pump(1600); // past the fade-in: breathing only
    const auto window = static_cast<std::uintptr_t>(glow.window()->winId());
    ASSERT_TRUE(x->facts(window).viewable);

    xcompmgr.kill();
    xcompmgr.waitForFinished();
    EXPECT_TRUE(eventually([&] { return !x->facts(window).viewable; }, 500));
    EXPECT_FALSE(glow.shown());
    EXPECT_TRUE(within(rootPixel(640, 2), {255, 255, 255}, {255, 255, 255}));

    startCompositor();
    EXPECT_TRUE(eventually([&] { return x->facts(window).viewable; }, 2000));
    EXPECT_TRUE(glow.shown());
    pump(300);
    // Red-deep (199, 63, 50) at 0.45 fading over 100 px: 0.4388 at row 2, times a breath
    // between 0.85 and 1, over white.
    EXPECT_TRUE(within(rootPixel(640, 2), {230, 171, 165}, {234, 183, 179}));
    glow.stop();
}

TEST_F(OverlayDesktop, CelebrationAtItsPeakIsClickThrough) {
    startCompositor();
    CelebrationGlowController glow(kit, compositor, *screens);
    glow.ensureWindow();
    glow.state().play(VelmoTheme::teal);
    ASSERT_TRUE(eventually([&] { return glow.shown(); }));
    pump(600); // on the plateau (0.4 to 1.9 s)
    expectClickThroughOverlay(glow.window());
    // Teal (108, 168, 164) at 0.55 fading over 140 px: 0.5402 at row 2, over white.
    EXPECT_TRUE(within(rootPixel(640, 2), {176, 208, 206}, {176, 208, 206}));
    expectClickPassesThrough();
    EXPECT_TRUE(eventually([&] { return !glow.shown(); }, 4000)); // unmapped once clear
}

TEST_F(OverlayDesktop, NothingIsMappedWithoutACompositor) {
    runtime::Published<double> ring{sched, 0.99};
    runtime::Published<double> calm{sched, 0.0};
    EdgeGlowController edge(kit, compositor, *screens, apps);
    edge.enable(ring, calm);
    CelebrationGlowController celebration(kit, compositor, *screens);
    celebration.ensureWindow();
    celebration.state().play(VelmoTheme::orange);
    pump(1500);
    EXPECT_FALSE(edge.shown());
    EXPECT_FALSE(celebration.shown());
    for (QWidget* w : QApplication::topLevelWidgets()) {
        EXPECT_FALSE(w != &beneath && w->isVisible()) << "a window is mapped";
    }
    expectClickPassesThrough();
}

} // namespace
} // namespace velmo::design
