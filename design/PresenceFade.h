#pragma once

#include "design/values/Animation.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QGraphicsOpacityEffect;

namespace velmo::design {

// Shows or hides a view by fading it (presence 1 is fully shown, 0 gone) on the animation clock,
// and tells its owner after each step so the owner can move the view with it. The view draws
// through an opacity effect only while it is partly shown: at rest it paints as it is.
class PresenceFade {
public:
    PresenceFade(AnimationClock& clock, QWidget& view, double presence);
    ~PresenceFade();
    PresenceFade(const PresenceFade&) = delete;
    PresenceFade& operator=(const PresenceFade&) = delete;

    // Runs after each step and when the fade comes to rest.
    void setOnStep(std::function<void()> fn) { onStep_ = std::move(fn); }

    void animateTo(double presence, const Animation& animation);
    void jumpTo(double presence);

    // As presented now, kept within 0...1 (a spring may overshoot).
    double presence() const;
    double target() const { return value_.target(); }
    bool animating() const { return value_.animating(); }
    // True once it has come to rest fully hidden.
    bool gone() const { return !animating() && target() <= 0; }
    QWidget* view() const { return view_; }

private:
    void apply();

    QPointer<QWidget> view_;
    AnimatedValue value_;
    QPointer<QGraphicsOpacityEffect> effect_;
    std::function<void()> onStep_;
};

} // namespace velmo::design
