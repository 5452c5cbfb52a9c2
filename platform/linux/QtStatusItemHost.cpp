#include "platform/linux/QtStatusItemHost.h"

#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QKeySequence>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace velmo::platform {

QtStatusItemHost::QtStatusItemHost()
    : menu_(std::make_unique<QMenu>()), tray_(std::make_unique<QSystemTrayIcon>()) {
    // The menu is made again each time it opens, so what it offers is never stale.
    QObject::connect(menu_.get(), &QMenu::aboutToShow, menu_.get(), [this] { rebuildMenu(); });
    tray_->setContextMenu(menu_.get());
    QObject::connect(tray_.get(), &QSystemTrayIcon::activated, tray_.get(),
                     [this](QSystemTrayIcon::ActivationReason reason) {
                         if (reason != QSystemTrayIcon::Trigger || !activation_) {
                             return;
                         }
                         // The tray reports no modifiers of its own: ask the keyboard now.
                         const bool control = QGuiApplication::queryKeyboardModifiers().testFlag(
                             Qt::ControlModifier);
                         activation_(control);
                     });
}

QtStatusItemHost::~QtStatusItemHost() {
    tray_->hide();
    tray_->setContextMenu(nullptr);
}

bool QtStatusItemHost::available() const {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void QtStatusItemHost::show() {
    // A tray item without an icon would show as a blank slot: it appears with its first icon.
    shown_ = true;
    if (!tray_->icon().isNull()) {
        tray_->show();
    }
}

void QtStatusItemHost::setIcon(const QImage& oneX, const QImage& twoX) {
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(oneX));
    QPixmap sharp = QPixmap::fromImage(twoX);
    sharp.setDevicePixelRatio(2.0);
    icon.addPixmap(sharp);
    tray_->setIcon(icon);
    if (shown_ && !tray_->isVisible()) {
        tray_->show();
    }
}

void QtStatusItemHost::setToolTip(const std::string& title, const std::string& text) {
    tray_->setToolTip(QString::fromStdString(title + "\n" + text));
}

void QtStatusItemHost::setMenuSource(std::function<std::vector<StatusMenuItem>()> source) {
    menuSource_ = std::move(source);
    // Built once now as well: a tray host may read an exported menu before it ever opens it.
    rebuildMenu();
}

void QtStatusItemHost::rebuildMenu() {
    menu_->clear();
    if (!menuSource_) {
        return;
    }
    for (auto& item : menuSource_()) {
        if (item.isSeparator()) {
            menu_->addSeparator();
            continue;
        }
        QAction* action = menu_->addAction(QString::fromStdString(item.title));
        action->setEnabled(item.enabled);
        if (!item.shortcut.empty()) {
            action->setShortcut(QKeySequence(QString::fromStdString(item.shortcut)));
        }
        if (item.action) {
            QObject::connect(action, &QAction::triggered, menu_.get(),
                             [fn = std::move(item.action)] { fn(); });
        }
    }
}

void QtStatusItemHost::popUpMenu() {
    menu_->popup(QCursor::pos());
}

void QtStatusItemHost::setActivationHandler(std::function<void(bool)> handler) {
    activation_ = std::move(handler);
}

std::optional<QRect> QtStatusItemHost::geometry() const {
    const QRect r = tray_->geometry();
    if (r.isEmpty()) {
        return std::nullopt;
    }
    return r;
}

} // namespace velmo::platform
