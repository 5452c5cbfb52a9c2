#pragma once

#include "design/EdgeGlowState.h"
#include "design/EdgeGlowView.h"
#include "design/OverlayHost.h"
#include "platform/RunningAppRegistry.h"
#include "runtime/Published.h"

namespace velmo::design {

// The optional warning glow along the screen's edges while memory is nearly full (ring value
// 0.9 or more), dimmed by the calm after a Polish. The shell enables it while the user's
// setting is on and stops it when the setting goes off.
//
// The overlay is made once there is something to draw, a screen and a compositor, and is mapped
// only while it draws: a mapped full-screen translucent window costs the compositor every
// frame. It goes the moment the compositor does, and a glow still due shows again as soon as
// one comes back (or appears for the first time).
class EdgeGlowController {
public:
    EdgeGlowController(Kit& kit, platform::Compositor& compositor, platform::Screens& screens,
                       platform::RunningAppRegistry& apps);
    ~EdgeGlowController();
    EdgeGlowController(const EdgeGlowController&) = delete;
    EdgeGlowController& operator=(const EdgeGlowController&) = delete;

    // Enabling: the composition root passes SystemMonitor::ringProgress and
    // ClearState::calmIntensity. Enabling an enabled glow does nothing.
    void enable(runtime::Published<double>& ring, runtime::Published<double>& calm);
    bool enabled() const { return enabled_; }
    // Unbinds, stops observing and drops the window. Safe when already stopped.
    void stop();

    // Makes the window when there is something to draw, a screen and a compositor; shows it.
    void makeWindow();
    // Follows both values into the state, at once and on every later change.
    void bindState(runtime::Published<double>& ring, runtime::Published<double>& calm);
    // Screen changes and application activations re-place a shown window.
    void observeScreenChanges();
    // Runs `reposition` on a later pass of the main loop, if the controller still exists.
    void scheduleReposition();
    // Moves a shown window onto the current screen when its frame differs; never makes one.
    void reposition();

    EdgeGlowState& state() { return state_; }
    OverlayWindow* window() const { return host_.window(); }
    EdgeGlowView* view() const;
    bool shown() const { return host_.mapped(); }

private:
    void stateChanged();
    void compositorChanged(bool running);
    // The breath reaches the screen as the window's opacity, which the compositor applies to
    // the bands already drawn: a property change in place of a screen's worth of gradients.
    // Set when the glow as drawn moves by an 8-bit level.
    void breathe();
    void hide();

    Kit* kit_;
    platform::Screens* screens_;
    platform::RunningAppRegistry* apps_;
    EdgeGlowState state_;
    OverlayHost host_;
    bool enabled_ = false;
    // A refused show (no compositor or screen) waits for the next ring value, screen change or
    // compositor rather than asking the X server again on every frame.
    bool refused_ = false;
    QRgb breathShown_ = 0;
    runtime::SubscriptionBag cancellables_;
    runtime::SubscriptionBag observers_;
    runtime::Cancellable repositionStep_;
};

} // namespace velmo::design
