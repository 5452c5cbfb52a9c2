#include "design/OverlayWindow.h"

namespace velmo::design {

OverlayWindow::OverlayWindow()
    // A tool tip to Qt, not a window: showing any other kind of top-level window closes every
    // open popup (Qt takes it for the user moving on), so a glow that appears would roll up the
    // popover it celebrates. WindowTransparentForInput is what lets clicks through on X11: Qt
    // gives the window an empty input shape. The widget attribute below only keeps Qt from
    // delivering events.
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::X11BypassWindowManagerHint | Qt::WindowTransparentForInput |
                           Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    setFocusPolicy(Qt::NoFocus);
}

void OverlayWindow::setContent(QWidget* content) {
    content_ = content;
    content_->setParent(this);
    content_->setAttribute(Qt::WA_TransparentForMouseEvents);
    content_->setGeometry(rect());
}

void OverlayWindow::showOn(const QRect& geometry) {
    setGeometry(geometry);
    show();
    raise();
}

void OverlayWindow::place(const QRect& geometry) {
    if (geometry != this->geometry()) {
        setGeometry(geometry);
    }
}

void OverlayWindow::resizeEvent(QResizeEvent*) {
    if (content_) {
        content_->setGeometry(rect());
    }
}

} // namespace velmo::design
