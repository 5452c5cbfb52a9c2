/*
 * Places the app's windows on the primary screen and brings them forward using Qt's screen and
 * window calls.
 */
#include "windows/common/WindowFront.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace velmo::windows {

void centreOnPrimaryScreen(QWidget& window) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return;
    }
    QRect frame(QPoint(), window.size());
    // The window's current size is centred in the screen's available geometry.
    frame.moveCenter(screen->availableGeometry().center());
    window.move(frame.topLeft());
}

void bringToFront(QWidget& window) {
    // Only the minimised bit is cleared, so a maximised or full-screen state survives.
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    window.activateWindow();
}

} // namespace velmo::windows
