#pragma once

#include "design/values/Color.h"

namespace velmo::popover {

// Plays the full-screen celebration glow of one Polish. The glow is an overlay widget, which
// this library stays free of: the composition root hands the model one that plays it
// (CelebrationGlowPlayer, in the views), and tests a fake.
class CelebrationPlayer {
public:
    virtual ~CelebrationPlayer() = default;
    // One glow in `color`: the pressure colour that the Polish is taking away.
    virtual void celebrate(const design::Color& color) = 0;
};

} // namespace velmo::popover
