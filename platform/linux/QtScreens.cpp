#include "platform/linux/QtScreens.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace velmo::platform {

QtScreens::QtScreens(runtime::Scheduler& scheduler)
    : context_(std::make_unique<QObject>()), changes_(scheduler) {
    if (qGuiApp == nullptr) {
        return;
    }
    const auto changed = [this] { changes_.publish(true); };
    QObject::connect(qGuiApp, &QGuiApplication::screenAdded, context_.get(),
                     [this, changed](QScreen* screen) {
                         watch(screen);
                         changed();
                     });
    QObject::connect(qGuiApp, &QGuiApplication::screenRemoved, context_.get(), changed);
    QObject::connect(qGuiApp, &QGuiApplication::primaryScreenChanged, context_.get(), changed);
    for (QScreen* screen : QGuiApplication::screens()) {
        watch(screen);
    }
}

QtScreens::~QtScreens() = default;

void QtScreens::watch(QScreen* screen) {
    const auto changed = [this] { changes_.publish(true); };
    QObject::connect(screen, &QScreen::geometryChanged, context_.get(), changed);
    QObject::connect(screen, &QScreen::availableGeometryChanged, context_.get(), changed);
}

std::optional<ScreenInfo> QtScreens::current() {
    if (qGuiApp == nullptr) {
        return std::nullopt;
    }
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen == nullptr) {
        return std::nullopt;
    }
    return ScreenInfo{screen->geometry(), screen->availableGeometry(), screen->devicePixelRatio()};
}

runtime::Subscription QtScreens::observe(std::function<void()> changed) {
    return changes_.observe([fn = std::move(changed)](const bool&) { fn(); });
}

} // namespace velmo::platform
