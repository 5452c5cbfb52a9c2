#include "design/PresenceFade.h"

#include <QGraphicsOpacityEffect>
#include <algorithm>

namespace velmo::design {

PresenceFade::PresenceFade(AnimationClock& clock, QWidget& view, double presence)
    : view_(&view), value_(clock, presence) {
    value_.setOnChange([this] {
        apply();
        if (onStep_) {
            onStep_();
        }
    });
    apply();
}

PresenceFade::~PresenceFade() {
    if (view_ && effect_) {
        view_->setGraphicsEffect(nullptr);
    }
}

double PresenceFade::presence() const {
    return std::clamp(value_.value(), 0.0, 1.0);
}

void PresenceFade::animateTo(double presence, const Animation& animation) {
    value_.animate(presence, animation);
}

void PresenceFade::jumpTo(double presence) {
    value_.set(presence);
}

void PresenceFade::apply() {
    if (!view_) {
        return;
    }
    const double p = presence();
    if (!animating() && p >= 1.0) {
        if (effect_) {
            view_->setGraphicsEffect(nullptr); // deletes the effect
        }
        return;
    }
    if (!effect_) {
        auto* effect = new QGraphicsOpacityEffect;
        view_->setGraphicsEffect(effect); // the view owns it
        effect_ = effect;
    }
    effect_->setOpacity(p);
}

} // namespace velmo::design
