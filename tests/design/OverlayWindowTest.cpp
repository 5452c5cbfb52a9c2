// The overlay window's promises that hold on any platform; the X11 side (override-redirect, the
// empty input shape, clicks passing through) is checked by the desktop test.
#include "design/OverlayWindow.h"

#include <QApplication>
#include <QCloseEvent>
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

// A popup as the popover is one: it counts the closes it is asked for and refuses them.
class CountingPopup final : public QWidget {
public:
    CountingPopup() : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint) {}
    int closeRequests = 0;

protected:
    void closeEvent(QCloseEvent* event) override {
        ++closeRequests;
        event->ignore();
    }
};

// Qt closes every open popup when another top-level window shows. A glow that appears while the
// popover is open must not be taken for one: it would roll the popover up.
TEST(OverlayWindow, ShowingItLeavesAnOpenPopupOpen) {
    CountingPopup popup;
    popup.setGeometry(1000, 500, 270, 240);
    popup.show();
    QGuiApplication::processEvents();
    ASSERT_EQ(QApplication::activePopupWidget(), &popup);

    OverlayWindow w;
    w.setContent(new QLabel);
    w.showOn(QRect(0, 0, 1280, 800));
    QGuiApplication::processEvents();
    w.hide();
    w.showOn(QRect(0, 0, 1280, 800)); // a glow shown again, as the edge glow is after a calm
    QGuiApplication::processEvents();

    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(popup.closeRequests, 0);
    EXPECT_TRUE(popup.isVisible());
    EXPECT_EQ(QApplication::activePopupWidget(), &popup);
    w.hide();
    popup.hide();
}

} // namespace
} // namespace velmo::design
