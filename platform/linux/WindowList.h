#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmo::platform {

// One top-level window as the window manager lists it.
struct WindowInfo {
    std::uint32_t id = 0;
    // The process that owns it: the one the window names, else the local client that opened it
    // as the X server knows it; 0 when neither tells.
    int pid = 0;
    std::string wmInstance;
    std::string wmClass;
    bool hidden = false; // minimised or otherwise not shown
    // The desktop it sits on; allDesktops for sticky windows; empty when unknown.
    std::optional<std::uint32_t> desktop;
    bool acceptsDelete = false; // lists WM_DELETE_WINDOW in WM_PROTOCOLS

    static constexpr std::uint32_t allDesktops = 0xFFFFFFFF;
    bool operator==(const WindowInfo&) const = default;
};

// The application windows of the session: the desktop's own panels and background are not
// among them.
class WindowList {
public:
    virtual ~WindowList() = default;

    // False when there is no window list (Wayland, no window manager).
    virtual bool available() const = 0;
    virtual std::vector<WindowInfo> windows() = 0;
    virtual std::optional<std::uint32_t> activeWindow() = 0;
    virtual std::optional<std::uint32_t> currentDesktop() = 0;
    // Asks the window to close: WM_DELETE_WINDOW when it takes it, else through the window
    // manager. False when nothing could be sent.
    virtual bool close(const WindowInfo& window) = 0;
    // Called on the main thread whenever the list, the active window or the desktop changes.
    virtual void setChangeHandler(std::function<void()> handler) = 0;
};

// On screen: not hidden, and on the current desktop or on all.
bool isOnScreen(const WindowInfo& window, std::optional<std::uint32_t> currentDesktop);

} // namespace velmo::platform
