#include "windows/common/CompanionWindow.h"

#include "windows/common/WindowFront.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWindow>

namespace velmo::windows {

CompanionWindow::CompanionWindow() {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(kTitle);
    // Native decorations with a close button only: no minimising, no maximising. The customise
    // hint makes these the whole set asked for; without it Qt may fill in its default buttons.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(kWidth, kHeight);
    // The window itself holds the focus until the user tabs into a control, so Return and Enter
    // reach the default action rather than whichever button comes first; a press on the
    // background takes the focus back.
    setFocusPolicy(Qt::ClickFocus);
}

CompanionWindow::~CompanionWindow() = default;

void CompanionWindow::setContent(std::unique_ptr<QWidget> content,
                                 std::function<void()> defaultAction) {
    if (content_ != nullptr) {
        // A content that replaces itself from one of its own handlers is still on the stack.
        content_->hide();
        content_->deleteLater();
    }
    content_ = content.release();
    defaultAction_ = std::move(defaultAction);
    if (content_ != nullptr) {
        content_->setParent(this);
        content_->setGeometry(rect());
        content_->show();
    }
    setFocus(Qt::OtherFocusReason);
}

void CompanionWindow::present() {
    centreOnScreen();
    bringToFront(*this);
    if (focusWidget() == nullptr) {
        setFocus(Qt::ActiveWindowFocusReason);
    }
}

void CompanionWindow::centreOnScreen() {
    centreOnPrimaryScreen(*this);
}

bool CompanionWindow::startMove() {
    QWindow* handle = windowHandle();
    return handle != nullptr && handle->startSystemMove();
}

void CompanionWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    if (std::exchange(closed_, true)) {
        return;
    }
    if (onClosed_) {
        // Moved out first: the owner may drop this window's references in it.
        auto closed = std::move(onClosed_);
        closed();
    }
}

void CompanionWindow::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && defaultAction_ && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        if (!event->isAutoRepeat()) {
            // Copied: the action may replace the content and with it this action.
            auto action = defaultAction_;
            action();
        }
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CompanionWindow::mousePressEvent(QMouseEvent* event) {
    // Reached only by presses no control took: the background's, and text's.
    if (event->button() == Qt::LeftButton) {
        // The move waits for the pointer to move: a move asked for on a press whose release
        // comes before the window manager takes the pointer (a quick click, a tap on a touchpad)
        // never ends, and the window follows the pointer with no button held.
        movePress_ = event->globalPosition().toPoint();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void CompanionWindow::mouseMoveEvent(QMouseEvent* event) {
    if (movePress_ && (event->buttons() & Qt::LeftButton) &&
        (event->globalPosition().toPoint() - *movePress_).manhattanLength() >=
            QApplication::startDragDistance()) {
        movePress_.reset();
        startMove();
        event->accept();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void CompanionWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        movePress_.reset();
    }
    QWidget::mouseReleaseEvent(event);
}

} // namespace velmo::windows
