#pragma once

namespace velmo::platform {

// Whether a compositing manager runs on the display: only then can a translucent window show
// what lies under it (without one it paints black).
class Compositor {
public:
    virtual ~Compositor() = default;
    // Asked afresh each time: compositors come and go.
    virtual bool running() = 0;
};

} // namespace velmo::platform
