// The overlay window's promises that hold on any platform; the X11 side (override-redirect, the
// empty input shape, clicks passing through) is checked by the desktop test.
#include "design/OverlayWindow.h"

#include <QGuiApplication>
#include <QLabel>
#include <gtest/gtest.h>

namespace velmo::design {
namespace {

TEST(OverlayWindow, ClickThroughFramelessAndNeverFocused) {
    OverlayWindow w;
    const auto flags = w.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowTransparentForInput)); // the empty input shape
    EXPECT_TRUE(flags.testFlag(Qt::X11BypassWindowManagerHint));
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(w.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_TRUE(w.testAttribute(Qt::WA_ShowWithoutActivating));
}

TEST(OverlayWindow, ShowsOnTheGivenScreenWithItsContentFillingIt) {
    OverlayWindow w;
    auto* content = new QLabel; // owned by the window once set
    w.setContent(content);
    w.showOn(QRect(100, 50, 640, 480));
    QGuiApplication::processEvents();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.geometry(), QRect(100, 50, 640, 480));
    EXPECT_EQ(content->geometry(), QRect(0, 0, 640, 480));
    EXPECT_TRUE(content->testAttribute(Qt::WA_TransparentForMouseEvents));
    w.place(QRect(0, 0, 800, 600));
    EXPECT_EQ(content->geometry(), QRect(0, 0, 800, 600));
}

} // namespace
} // namespace velmo::design
