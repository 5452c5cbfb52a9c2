#pragma once

#include "runtime/Subscription.h"

#include <functional>

namespace velmo::platform {

// Whether a compositing manager runs on the display: only then can a translucent window show
// what lies under it (without one it paints black).
class Compositor {
public:
    virtual ~Compositor() = default;
    // Asked afresh each time: compositors come and go.
    virtual bool running() = 0;
    // Told, on the main thread, as the display reports it, each time a compositing manager
    // starts (true) or goes, stopped or crashed (false). The display tells of a change itself:
    // nothing is asked while none happens. A window that needs a compositor must leave at once
    // when it goes, so the news is handed on as it arrives rather than on a later pass.
    virtual runtime::Subscription observe(std::function<void(bool running)> changed) = 0;
};

} // namespace velmo::platform
