#pragma once

#include "design/values/Animation.h"

#include <QPointF>
#include <QTransform>

namespace velmo::popover {

// How a button's label answers a press: it shrinks about its centre to `pressedScale` and sinks
// by `pressedDrop` points while pressed, moving there and back with `animation`.
struct PressStyle {
    double pressedScale = 1;
    double pressedDrop = 0;
    design::Animation animation = design::Animation::easeOut(0.1);
};

// The culprit chips' press: a clear squeeze with a lively spring.
struct ChipPressStyle : PressStyle {
    ChipPressStyle() : PressStyle{0.92, 0, design::Animation::spring(0.2, 0.55)} {}
};

// The ring's press: the orb gives a little and sinks by a point, like a cushion.
struct PillowPressStyle : PressStyle {
    PillowPressStyle() : PressStyle{0.985, 1, design::Animation::spring(0.28, 0.72)} {}
};

// A style's pressed look as presented now: 0 at rest, 1 fully pressed (a spring may pass 1).
class PressMotion {
public:
    PressMotion(design::AnimationClock& clock, PressStyle style);

    void setOnChange(std::function<void()> fn) { progress_.setOnChange(std::move(fn)); }
    void setPressed(bool pressed);
    bool pressed() const { return pressed_; }

    double progress() const { return progress_.value(); }
    double scale() const { return 1 + (style_.pressedScale - 1) * progress(); }
    double drop() const { return style_.pressedDrop * progress(); }
    // The label's transform about `centre`.
    QTransform transform(const QPointF& centre) const;

private:
    PressStyle style_;
    bool pressed_ = false;
    design::AnimatedValue progress_;
};

// A transform that scales by `scale` about `centre`.
QTransform scaledAbout(const QPointF& centre, double scale);

} // namespace velmo::popover
