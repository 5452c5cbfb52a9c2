#pragma once

namespace velmo::app {

// The edge glow as the launch sequence and the setting turn it on and off.
class EdgeGlowSwitch {
public:
    virtual ~EdgeGlowSwitch() = default;
    virtual bool enabled() const = 0;
    // Marks it enabled, makes its window, binds it to the state and follows the screens.
    virtual void enable() = 0;
    virtual void stop() = 0;
};

} // namespace velmo::app
