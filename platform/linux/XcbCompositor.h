#pragma once

#include "platform/Compositor.h"
#include "platform/Observers.h"

#include <cstdint>
#include <memory>

namespace velmo::platform {

// The compositing manager owns the selection _NET_WM_CM_S<screen> while it runs. `running()` asks
// the X server who owns it, on Qt's own connection; `observe()` has the server report each change
// of owner through XFixes selection events on that connection, read as Qt reads its own. Not
// running, and never a change, on any other Qt platform (Wayland, offscreen).
class XcbCompositor final : public Compositor {
public:
    XcbCompositor();
    ~XcbCompositor() override;
    XcbCompositor(const XcbCompositor&) = delete;
    XcbCompositor& operator=(const XcbCompositor&) = delete;

    bool running() override;
    runtime::Subscription observe(std::function<void(bool running)> changed) override;

private:
    class Watch;

    // The selection's atom and the root window, found once per connection: a glow asks before
    // each showing, and each question waits for the server.
    bool resolve(const void* connection);
    // Asks the server for the owner changes once there is someone to tell; again on a new
    // connection.
    void watch(const void* connection);

    const void* connection_ = nullptr;
    std::uint32_t atom_ = 0;
    std::uint32_t root_ = 0;
    Observers<bool> observers_;
    std::unique_ptr<Watch> watch_;
    bool unwatchableReported_ = false;
};

} // namespace velmo::platform
