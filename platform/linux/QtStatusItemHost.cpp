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
    // The menu is read again each time it opens, so what it offers is never stale.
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

namespace {

// Whether the menu's entries already read as `items`: the same separators, titles and shortcuts
// in the same order.
bool sameShape(const QList<QAction*>& actions, const std::vector<StatusMenuItem>& items) {
    if (actions.size() != static_cast<qsizetype>(items.size())) {
        return false;
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        const QAction* action = actions[static_cast<qsizetype>(i)];
        const StatusMenuItem& item = items[i];
        if (action->isSeparator() != item.isSeparator()) {
            return false;
        }
        if (!item.isSeparator() &&
            (action->text().toStdString() != item.title ||
             action->shortcut() != QKeySequence(QString::fromStdString(item.shortcut)))) {
            return false;
        }
    }
    return true;
}

} // namespace

void QtStatusItemHost::rebuildMenu() {
    std::vector<StatusMenuItem> items;
    if (menuSource_) {
        items = menuSource_();
    }
    // The toolkit exports every entry made anew under a new id and moves the layout's revision,
    // so a tray host that has just opened the menu sees its layout change under it (LXQt's panel
    // then closes it). Entries that read the same are kept, and only what they do is renewed.
    if (!sameShape(menu_->actions(), items)) {
        makeEntries(items);
    }
    const QList<QAction*> actions = menu_->actions();
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!items[i].isSeparator()) {
            bind(*actions[static_cast<qsizetype>(i)], items[i]);
        }
    }
}

void QtStatusItemHost::makeEntries(const std::vector<StatusMenuItem>& items) {
    menu_->clear();
    for (const StatusMenuItem& item : items) {
        if (item.isSeparator()) {
            menu_->addSeparator();
            continue;
        }
        QAction* action = menu_->addAction(QString::fromStdString(item.title));
        if (!item.shortcut.empty()) {
            action->setShortcut(QKeySequence(QString::fromStdString(item.shortcut)));
        }
    }
}

void QtStatusItemHost::bind(QAction& action, StatusMenuItem& item) {
    // An unchanged value changes nothing the host would be told about.
    action.setEnabled(item.enabled);
    QObject::disconnect(&action, &QAction::triggered, menu_.get(), nullptr);
    if (item.action) {
        QObject::connect(&action, &QAction::triggered, menu_.get(),
                         [fn = std::move(item.action)] { fn(); });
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
