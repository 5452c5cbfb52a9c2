#pragma once

#include "app/EdgeGlowSwitch.h"
#include "design/EdgeGlowController.h"
#include "runtime/Published.h"

namespace velmo::app {

// The edge glow as the launch sequence switches it: bound to the ring the monitor publishes last
// in a pass and to the calm of a Polish, which design/ knows only as published values.
class EdgeGlowBinding final : public EdgeGlowSwitch {
public:
    EdgeGlowBinding(design::EdgeGlowController& glow, runtime::Published<double>& ring,
                    runtime::Published<double>& calm)
        : glow_(glow), ring_(ring), calm_(calm) {}

    bool enabled() const override { return glow_.enabled(); }
    void enable() override { glow_.enable(ring_, calm_); }
    void stop() override { glow_.stop(); }

private:
    design::EdgeGlowController& glow_;
    runtime::Published<double>& ring_;
    runtime::Published<double>& calm_;
};

} // namespace velmo::app
