#pragma once

#include "design/CelebrationGlowState.h"
#include "design/CelebrationGlowView.h"
#include "design/OverlayHost.h"

namespace velmo::design {

// Celebrates each Polish with a glow that washes in from the screen's edges. Owns the state and
// the overlay that shows it; the composition root makes one and hands it to the Polish action,
// which calls `ensureWindow()` and then `state().play(color)`.
//
// The overlay is mapped only while the glow draws something and a compositor runs: a mapped
// full-screen translucent window costs the compositor every frame, even when clear, and paints
// the screen black without one.
class CelebrationGlowController {
public:
    CelebrationGlowController(Kit& kit, platform::Compositor& compositor,
                              platform::Screens& screens);

    // Lets the glow be shown from now on. The window itself is made at the first glow that can
    // be seen (a screen and a compositor); without them the glow plays unseen.
    void ensureWindow();

    CelebrationGlowState& state() { return state_; }
    OverlayWindow* window() const { return host_.window(); }
    CelebrationGlowView* view() const;
    bool shown() const { return host_.mapped(); }

private:
    bool draws() const;
    void showIfWanted();
    void stateChanged();
    void compositorChanged(bool running);

    Kit* kit_;
    CelebrationGlowState state_;
    OverlayHost host_;
    bool wanted_ = false;
    // A show refused (no compositor or screen) is not retried within the same glow, unless a
    // compositor comes.
    bool refused_ = false;
};

} // namespace velmo::design
