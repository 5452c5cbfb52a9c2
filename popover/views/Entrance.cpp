/*
 * Wraps a PresenceFade of one widget: present moves the fade's target between 0 and 1, offset
 * turns the current presence into a slide distance, and each fade step hides the widget once gone
 * before telling the owner.
 */
#include "popover/views/Entrance.h"

#include <QWidget>
#include <cmath>

namespace velmo::popover {

Entrance::Entrance(design::AnimationClock& clock, QWidget& piece, Edge edge, bool shown,
                   std::function<void()> onStep)
    : piece_(&piece), edge_(edge), fade_(clock, piece, shown ? 1 : 0) {
    // Visibility starts in agreement with the fade's starting value.
    piece.setVisible(shown);
    fade_.setOnStep([this, onStep = std::move(onStep)] {
        if (fade_.gone()) {
            piece_->hide();
        }
        onStep();
    });
}

void Entrance::present(bool shown, const std::optional<design::Animation>& animation) {
    if (shown == this->shown()) {
        return;
    }
    move(shown ? 1 : 0, animation);
}

int Entrance::offset(int height) const {
    const double away = (1 - presence()) * height;
    // Presence 0.25 and height 40 give away = 30: −30 for the top edge, +30 for the bottom.
    return static_cast<int>(std::lround(edge_ == Edge::top ? -away : away));
}

void Entrance::move(double to, const std::optional<design::Animation>& animation) {
    if (animation) {
        fade_.animateTo(to, *animation);
    } else {
        fade_.jumpTo(to);
    }
    // Clicks stop as soon as a piece starts leaving, and an arriving piece is shown at once so its
    // fade can be seen; hiding waits for the fade's step.
    piece_->setAttribute(Qt::WA_TransparentForMouseEvents, to <= 0);
    if (to > 0) {
        piece_->show();
    }
}

} // namespace velmo::popover
