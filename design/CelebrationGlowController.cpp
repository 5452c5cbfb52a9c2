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
}

void CelebrationGlowController::ensureWindow() {
    wanted_ = true;
}

CelebrationGlowView* CelebrationGlowController::view() const {
    return window() ? static_cast<CelebrationGlowView*>(window()->content()) : nullptr;
}

void CelebrationGlowController::stateChanged() {
    const bool draws = qAlpha(drawnRgba(state_.edgeColor())) > 0;
    if (!draws) {
        refused_ = false;
        if (auto* v = view()) {
            v->refresh();
        }
        host_.hide();
        return;
    }
    if (wanted_ && !refused_ && !host_.mapped()) {
        refused_ = !host_.show();
    }
    if (auto* v = view(); v && v->refresh() && !host_.keepIfComposited()) {
        refused_ = true;
    }
}

} // namespace velmo::design
