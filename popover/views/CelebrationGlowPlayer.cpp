/*
 * Plays the celebration glow in a colour, first making sure its overlay window exists.
 */
#include "popover/views/CelebrationGlowPlayer.h"

#include "design/CelebrationGlowController.h"

namespace velmo::popover {

void CelebrationGlowPlayer::celebrate(const design::Color& color) {
    glow_.ensureWindow();
    glow_.state().play(color);
}

} // namespace velmo::popover
