#include "app/PopoverHost.h"

#include "platform/Compositor.h"
#include "platform/StatusItemHost.h"
#include "platform/linux/EwmhWindowList.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QHideEvent>
#include <QPainterPath>
#include <QRegion>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

namespace velmo::app {

class PopoverHost::Surface final : public QWidget {
public:
    Surface() : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint) {}

    std::function<void()> closeRequested;
    std::function<void()> hidden;
    bool allowClose = false;

    // A window's alpha channel is fixed when it is made, and the backing store the widget
    // paints through keeps the depth of the first window it drew into. A close already takes
    // the native window down but keeps both its wrapper and that backing store, so the next show
    // would make a window of the new depth that nothing painted could reach: the widget lets
    // both go, and its next show makes them anew for what it then asks.
    void dropNativeWindow() {
        if (windowHandle() != nullptr) {
            destroy();
        }
    }

protected:
    void hideEvent(QHideEvent* event) override {
        // Our own close hides it while it allows the close; any other hide is the toolkit's.
        if (!allowClose && !event->spontaneous() && hidden) {
            hidden();
        }
    }
    void closeEvent(QCloseEvent* event) override {
        if (allowClose) {
            event->accept();
            return;
        }
        // The roll-up closes the window once it has played.
        event->ignore();
        if (closeRequested) {
            closeRequested();
        }
    }
};

PopoverHost::PopoverHost(platform::StatusItemHost& statusItem, platform::Compositor& compositor,
                         Env env)
    : statusItem_(statusItem), compositor_(compositor), env_(std::move(env)),
      surface_(std::make_unique<Surface>()) {
    surface_->setObjectName("VelmoPopover");
    surface_->setWindowTitle("Velmo");
    auto* layout = new QVBoxLayout(surface_.get());
    layout->setContentsMargins(0, 0, 0, 0);
}

PopoverHost::~PopoverHost() {
    // Going away hides the window: nobody is left to tell.
    surface_->closeRequested = nullptr;
    surface_->hidden = nullptr;
}

QWidget* PopoverHost::widget() const {
    return surface_.get();
}

void PopoverHost::setContent(std::unique_ptr<QWidget> content) {
    delete content_.data();
    content_ = content.get();
    surface_->layout()->addWidget(content.release());
}

void PopoverHost::setCompositorHandler(std::function<void(bool)> handler) {
    compositorHandler_ = std::move(handler);
}

void PopoverHost::setCloseRequestHandler(std::function<void()> handler) {
    surface_->closeRequested = std::move(handler);
}

void PopoverHost::setHiddenHandler(std::function<void()> handler) {
    surface_->hidden = std::move(handler);
}

PopoverWindow::ActivePopup PopoverHost::activePopup() const {
    const QWidget* popup = QApplication::activePopupWidget();
    if (popup == nullptr) {
        return ActivePopup::none;
    }
    return popup == surface_.get() ? ActivePopup::thisWindow : ActivePopup::another;
}

bool PopoverHost::applicationActive() const {
    return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

bool PopoverHost::isShown() const {
    return surface_->isVisible();
}

QSize PopoverHost::size() const {
    return surface_->size();
}

QSize PopoverHost::maximumSize() const {
    return placement_.availableGeometry.isEmpty() ? QSize(4096, 4096)
                                                  : placement_.availableGeometry.size();
}

popover::PlacementInput PopoverHost::placementInput() const {
    popover::PlacementInput in;
    in.trayGeometry = statusItem_.geometry();
    in.waylandSession = platform::isWaylandSession(env_);
    in.pointer = QCursor::pos();
    const QPoint at = in.trayGeometry ? in.trayGeometry->center() : *in.pointer;
    const QScreen* screen = QGuiApplication::screenAt(at);
    if (screen == nullptr || (in.waylandSession && !in.trayGeometry)) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen != nullptr) {
        in.screenGeometry = screen->geometry();
        in.availableGeometry = screen->availableGeometry();
    }
    return in;
}

void PopoverHost::open(QSize size) {
    const bool translucent = compositor_.running();
    if (translucent != translucent_) {
        surface_->dropNativeWindow();
    }
    translucent_ = translucent;
    surface_->setAttribute(Qt::WA_TranslucentBackground, translucent_);
    if (compositorHandler_) {
        compositorHandler_(translucent_);
    }
    surface_->allowClose = false;
    placement_ = placementInput();
    resize(size);
    surface_->show();
}

void PopoverHost::resize(QSize size) {
    // Without XWayland the compositor places our windows; we only size it.
    if (QGuiApplication::platformName().startsWith("wayland") ||
        placement_.availableGeometry.isEmpty()) {
        surface_->resize(size);
    } else {
        surface_->setGeometry(popover::placePopover(placement_, size).frame);
    }
    applyShape();
}

void PopoverHost::applyShape() {
    // Translucent or not, the window is its rounded shape: the glass, the halo and the aurora
    // fill its whole rectangle, which a compositor would otherwise show as square corners.
    QPainterPath path;
    path.addRoundedRect(QRectF(surface_->rect()), kCornerRadius, kCornerRadius);
    surface_->setMask(QRegion(path.toFillPolygon().toPolygon()));
}

void PopoverHost::close() {
    surface_->allowClose = true;
    surface_->close();
    surface_->allowClose = false;
    activateFocusedWindow();
}

void PopoverHost::activateFocusedWindow() {
    // Qt passes over a change of focus while a popup is open, and the gear brings the settings
    // window forward while this one still rolls up: the window the desktop focused would never
    // count as active, so its list would not know the hand on it and its focus would drift.
    const QWindow* focused = QGuiApplication::focusWindow();
    if (focused == nullptr || QApplication::activePopupWidget() != nullptr) {
        return;
    }
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->windowHandle() == focused && window->isVisible() &&
            QApplication::activeWindow() != window) {
            QApplication::setActiveWindow(window);
            return;
        }
    }
}

} // namespace velmo::app
