#pragma once

#include "platform/linux/WindowList.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace velmo::platform {

// Windows from the window manager's EWMH properties over a connection of our own, followed
// through property changes on the root window and on each listed window.
class EwmhWindowList final : public WindowList {
public:
    using Env = std::function<std::optional<std::string>(const char*)>;

    // Connects to $DISPLAY unless the session is Wayland ($XDG_SESSION_TYPE, $WAYLAND_DISPLAY),
    // even under XWayland. Unavailable when no window manager answers.
    explicit EwmhWindowList(const Env& env);
    ~EwmhWindowList() override;

    bool available() const override;
    std::vector<WindowInfo> windows() override;
    std::optional<std::uint32_t> activeWindow() override;
    std::optional<std::uint32_t> currentDesktop() override;
    bool close(const WindowInfo& window) override;
    void setChangeHandler(std::function<void()> handler) override;

    // Reads pending events now (the app does this from the event loop).
    void processEvents();

private:
    // Hands events that synchronous requests moved into xcb's queue on to processEvents().
    void afterRequests();

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// True when the session is Wayland, even with XWayland running.
bool isWaylandSession(const EwmhWindowList::Env& env);

} // namespace velmo::platform
