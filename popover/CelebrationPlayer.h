#pragma once

#include "design/values/Color.h"

namespace velmo::design {
class CelebrationGlowController;
}

namespace velmo::popover {

// Plays the full-screen celebration glow of one Polish, so a fake can stand in for the overlay.
class CelebrationPlayer {
public:
    virtual ~CelebrationPlayer() = default;
    // One glow in `color`: the pressure colour that the Polish is taking away.
    virtual void celebrate(const design::Color& color) = 0;
};

// The real glow: lets its overlay be shown, then plays it.
class CelebrationGlowPlayer final : public CelebrationPlayer {
public:
    explicit CelebrationGlowPlayer(design::CelebrationGlowController& glow) : glow_(glow) {}
    void celebrate(const design::Color& color) override;

private:
    design::CelebrationGlowController& glow_;
};

} // namespace velmo::popover
