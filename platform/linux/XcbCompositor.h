#pragma once

#include "platform/Compositor.h"

namespace velmo::platform {

// Asks the X server whether the compositing-manager selection _NET_WM_CM_S<screen> has an
// owner, on Qt's own connection. Not running on any other Qt platform (Wayland, offscreen).
class XcbCompositor final : public Compositor {
public:
    bool running() override;
};

} // namespace velmo::platform
