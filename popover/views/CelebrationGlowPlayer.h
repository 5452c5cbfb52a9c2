#pragma once

#include "popover/CelebrationPlayer.h"

namespace velmo::design {
class CelebrationGlowController;
}

namespace velmo::popover {

// The real glow: lets its overlay be shown, then plays it.
class CelebrationGlowPlayer final : public CelebrationPlayer {
public:
    explicit CelebrationGlowPlayer(design::CelebrationGlowController& glow) : glow_(glow) {}
    void celebrate(const design::Color& color) override;

private:
    design::CelebrationGlowController& glow_;
};

} // namespace velmo::popover
