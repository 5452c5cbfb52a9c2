#pragma once

#include "platform/Compositor.h"

#include <cstdint>

namespace velmo::platform {

// Asks the X server whether the compositing-manager selection _NET_WM_CM_S<screen> has an
// owner, on Qt's own connection. Not running on any other Qt platform (Wayland, offscreen).
class XcbCompositor final : public Compositor {
public:
    bool running() override;

private:
    // The selection's atom, asked for once per connection: a glow asks before each step it
    // shows, and each question waits for the server.
    const void* connection_ = nullptr;
    std::uint32_t atom_ = 0;
};

} // namespace velmo::platform
