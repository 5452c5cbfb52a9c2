#pragma once

#include "platform/StatusItemHost.h"

#include <memory>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace velmo::platform {

// The status item as a QSystemTrayIcon: a StatusNotifierItem with its exported menu where a
// watcher runs, else an XEmbed tray icon. Built after the QApplication.
class QtStatusItemHost final : public StatusItemHost {
public:
    QtStatusItemHost();
    ~QtStatusItemHost() override;
    QtStatusItemHost(const QtStatusItemHost&) = delete;
    QtStatusItemHost& operator=(const QtStatusItemHost&) = delete;

    bool available() const override;
    void show() override;
    void setIcon(const QImage& oneX, const QImage& twoX) override;
    void setToolTip(const std::string& title, const std::string& text) override;
    void setMenuSource(std::function<std::vector<StatusMenuItem>()> source) override;
    void popUpMenu() override;
    void setActivationHandler(std::function<void(bool controlHeld)> handler) override;
    std::optional<QRect> geometry() const override;

private:
    void rebuildMenu();
    // Makes the menu's entries anew: titles, separators and shortcuts, in order.
    void makeEntries(const std::vector<StatusMenuItem>& items);
    // Gives an entry the item's state and action, in place of any it had.
    void bind(QAction& action, StatusMenuItem& item);

    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<QSystemTrayIcon> tray_;
    std::function<std::vector<StatusMenuItem>()> menuSource_;
    std::function<void(bool)> activation_;
    bool shown_ = false;
};

} // namespace velmo::platform
