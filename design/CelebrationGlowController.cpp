#include "design/CelebrationGlowController.h"

#include "design/EdgeBands.h"
#include "runtime/Log.h"

namespace velmo::design {

CelebrationGlowController::CelebrationGlowController(Kit& kit, platform::Compositor& compositor,
                                                     platform::Screens& screens)
    : kit_(&kit), state_(kit.clock),
      host_(compositor, screens, runtime::logcat::celebrate, [this](OverlayWindow& window) {
          return new CelebrationGlowView(*kit_, state_, &window);
      }) {
    state_.setOnChange([this] { stateChanged(); });
    host_.setOnCompositorChange([this](bool running) { compositorChanged(running); });
}

void CelebrationGlowController::ensureWindow() {
    wanted_ = true;
}

CelebrationGlowView* CelebrationGlowController::view() const {
    return window() ? static_cast<CelebrationGlowView*>(window()->content()) : nullptr;
}

bool CelebrationGlowController::draws() const {
    return qAlpha(drawnRgba(state_.edgeColor())) > 0;
}

void CelebrationGlowController::showIfWanted() {
    if (wanted_ && !refused_ && !host_.mapped()) {
        refused_ = !host_.show();
    }
}

void CelebrationGlowController::stateChanged() {
    if (!draws()) {
        refused_ = false;
        if (auto* v = view()) {
            v->refresh();
        }
        host_.hide();
        return;
    }
    showIfWanted();
    if (auto* v = view()) {
        v->refresh();
    }
}

void CelebrationGlowController::compositorChanged(bool running) {
    // The host has taken the window down if the compositor went. A glow still playing when one
    // comes back shows its rest: a plateau would wait for no frame to show it.
    refused_ = !running;
    if (running && draws()) {
        showIfWanted();
    }
}

} // namespace velmo::design
