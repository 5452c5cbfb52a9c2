#pragma once

#include <QSize>
#include <functional>

namespace velmo::app {

// The popover's window as its choreography drives it.
class PopoverWindow {
public:
    // The popup the toolkit holds open (its grab, its closes), if any.
    enum class ActivePopup { none, thisWindow, another };

    virtual ~PopoverWindow() = default;

    virtual bool isShown() const = 0;
    // Places the window by the tray and shows it at `size`.
    virtual void open(QSize size) = 0;
    // Resizes it, growing away from the panel.
    virtual void resize(QSize size) = 0;
    virtual QSize size() const = 0;
    // The largest size the screen it is on leaves room for.
    virtual QSize maximumSize() const = 0;
    // Hides it for real.
    virtual void close() = 0;
    // Called for each close the window refused: a click outside, Escape, or the toolkit closing
    // its popups by itself.
    virtual void setCloseRequestHandler(std::function<void()> handler) = 0;
    // Called when the window went away without a close() of ours.
    virtual void setHiddenHandler(std::function<void()> handler) = 0;

    virtual ActivePopup activePopup() const = 0;
    // Whether the toolkit counts the application active: one of its windows, this one included,
    // holds the keyboard's focus.
    virtual bool applicationActive() const = 0;
};

} // namespace velmo::app
