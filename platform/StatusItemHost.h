#pragma once

#include <QImage>
#include <QRect>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmo::platform {

// One entry of the status item's menu.
struct StatusMenuItem {
    std::string title; // empty for a separator
    std::function<void()> action;
    bool enabled = true;
    // A key sequence in Qt's portable text ("Ctrl+Q"); empty for none.
    std::string shortcut;

    bool isSeparator() const { return title.empty(); }
    static StatusMenuItem separator() { return {}; }
};

// The app's item in the desktop's tray: an icon at two scales, a tool tip, a menu the desktop
// shows on a secondary click, and the primary click handed to the app.
class StatusItemHost {
public:
    virtual ~StatusItemHost() = default;

    // False when no tray host answers: the item would never be seen.
    virtual bool available() const = 0;
    virtual void show() = 0;

    // The icon at one and at two device pixels per logical pixel.
    virtual void setIcon(const QImage& oneX, const QImage& twoX) = 0;
    virtual void setToolTip(const std::string& title, const std::string& text) = 0;

    // Builds the menu each time it is about to show.
    virtual void setMenuSource(std::function<std::vector<StatusMenuItem>()> source) = 0;
    // Shows the menu at once (a control-click asks for it).
    virtual void popUpMenu() = 0;

    // A primary click on the item; true when Ctrl was held at the time.
    virtual void setActivationHandler(std::function<void(bool controlHeld)> handler) = 0;

    // Where the item sits on screen, when the toolkit knows.
    virtual std::optional<QRect> geometry() const = 0;
};

} // namespace velmo::platform
