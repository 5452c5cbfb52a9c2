#include "popover/views/PressStyle.h"

namespace velmo::popover {

PressMotion::PressMotion(design::AnimationClock& clock, PressStyle style)
    : style_(style), progress_(clock, 0) {}

void PressMotion::setPressed(bool pressed) {
    if (pressed == pressed_) {
        return;
    }
    pressed_ = pressed;
    progress_.animate(pressed ? 1.0 : 0.0, style_.animation);
}

QTransform PressMotion::transform(const QPointF& centre) const {
    return scaledAbout(centre, scale()) * QTransform::fromTranslate(0, drop());
}

QTransform scaledAbout(const QPointF& centre, double scale) {
    return QTransform::fromTranslate(-centre.x(), -centre.y()) *
           QTransform::fromScale(scale, scale) * QTransform::fromTranslate(centre.x(), centre.y());
}

} // namespace velmo::popover
