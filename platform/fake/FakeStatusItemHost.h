#pragma once

#include "platform/StatusItemHost.h"

#include <string>
#include <vector>

namespace velmo::platform {

// Records icons, tool tips, menus and clicks; clicks and the secondary-click menu are fired by
// the test.
class FakeStatusItemHost final : public StatusItemHost {
public:
    struct Icon {
        QImage oneX;
        QImage twoX;
    };

    bool available() const override { return trayAvailable; }
    void show() override {
        ++shows;
        if (onEvent) {
            onEvent("status item shown");
        }
    }
    void setIcon(const QImage& oneX, const QImage& twoX) override {
        icons.push_back({oneX, twoX});
        if (onEvent) {
            onEvent("status icon");
        }
    }
    void setToolTip(const std::string& title, const std::string& text) override {
        toolTipTitle = title;
        toolTipText = text;
    }
    void setMenuSource(std::function<std::vector<StatusMenuItem>()> source) override {
        menuSource = std::move(source);
    }
    void popUpMenu() override {
        ++menuPopUps;
        openMenu();
    }
    void setActivationHandler(std::function<void(bool)> handler) override {
        activation_ = std::move(handler);
    }
    std::optional<QRect> geometry() const override { return itemGeometry; }

    // A primary click, as the desktop reports it.
    void click(bool controlHeld = false) {
        if (activation_) {
            activation_(controlHeld);
        }
    }
    // The menu as the desktop would build it now (a secondary click).
    std::vector<StatusMenuItem> openMenu() {
        lastMenu = menuSource ? menuSource() : std::vector<StatusMenuItem>{};
        return lastMenu;
    }

    bool trayAvailable = true;
    int shows = 0;
    std::vector<Icon> icons;
    std::string toolTipTitle;
    std::string toolTipText;
    std::function<std::vector<StatusMenuItem>()> menuSource;
    std::vector<StatusMenuItem> lastMenu;
    int menuPopUps = 0;
    std::optional<QRect> itemGeometry;
    // Told of shows and icon pushes, for tests that check an order across fakes.
    std::function<void(const std::string&)> onEvent;

private:
    std::function<void(bool)> activation_;
};

} // namespace velmo::platform
