#include "design/EdgeGlowState.h"

#include "design/EdgeBands.h"
#include "design/values/UnitInterval.h"
#include "design/values/VelmoTheme.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace velmo::design {

Color EdgeGlowState::edgeColor(double p) {
    if (std::isnan(p) || p >= 1) {
        return VelmoTheme::redDeep;
    }
    if (p <= 0.9) {
        return VelmoTheme::orange;
    }
    if (p <= 0.96) {
        return VelmoTheme::orange.mixed(VelmoTheme::red, (p - 0.9) / 0.06);
    }
    return VelmoTheme::red.mixed(VelmoTheme::redDeep, (p - 0.96) / 0.04);
}

double EdgeGlowState::edgeOpacity(double p) {
    if (std::isnan(p) || p < kThreshold) {
        return 0;
    }
    return std::min(0.22 + 0.23 * (p - 0.9) / 0.1, 0.45);
}

double EdgeGlowState::viewOpacity(double p, double k) {
    if (std::isnan(p) || p < kThreshold) {
        return 0;
    }
    return 1 - 0.7 * k;
}

EdgeGlowState::EdgeGlowState(AnimationClock& clock)
    : colorFrom_(edgeColor(0)), colorTo_(edgeColor(0)), colorMix_(clock, 1), edgeOpacity_(clock, 0),
      viewOpacity_(clock, 0), breath_(clock, kBreathLow) {
    for (auto* v : {&colorMix_, &edgeOpacity_, &viewOpacity_, &breath_}) {
        v->setOnChange([this] { changed(); });
    }
    // At its fastest the breath moves the edge's alpha by one 8-bit level every 0.15 s, and a
    // level of alpha moves a pixel by less than a level of its colour: five frames a second
    // follow it as closely as the eye can tell. Each frame wakes the loop, and each step the
    // window's opacity takes costs a word with the X server, which is most of what a breath
    // costs now that it draws nothing.
    breath_.setFrameInterval(std::chrono::milliseconds(200));
}

void EdgeGlowState::setProgress(double p) {
    progress_ = p;
    retarget();
}

void EdgeGlowState::setCalm(double k) {
    calm_ = clampUnit(k);
    retarget();
}

void EdgeGlowState::retarget() {
    // Only a new target starts an ease: the monitor repeats unchanged values every pass, and
    // restarting the ease each time would keep frames running at rest.
    const Color color = edgeColor(progress_);
    if (color != colorTo_) {
        colorFrom_ = this->color();
        colorTo_ = color;
        colorMix_.set(0);
        colorMix_.animate(1, Animation::easeInOut(kEaseSeconds));
    }
    edgeWanted_ = edgeOpacity(progress_);
    viewWanted_ = viewOpacity(progress_, calm_);
    follow(edgeOpacity_, edgeWanted_);
    follow(viewOpacity_, viewWanted_);
}

void EdgeGlowState::follow(AnimatedValue& value, double wanted) {
    const double gap = std::abs(wanted - value.target());
    if (gap == 0) {
        return;
    }
    // The calm intensity falls a little every frame for minutes. Restarting a 1.2-s ease each
    // frame would leave the glow crawling far behind it, so steps too small to see are taken at
    // once, and only while no ease runs (an ease in flight picks them up when it ends).
    if (gap >= kSmallStep) {
        value.animate(wanted, Animation::easeInOut(kEaseSeconds));
    } else if (!value.animating()) {
        value.set(wanted);
    }
}

void EdgeGlowState::setBreathing(bool on) {
    if (on == breathing_) {
        return;
    }
    breathing_ = on;
    breath_.set(kBreathLow);
    if (on) {
        breath_.animate(1, Animation::easeInOut(kBreathSeconds).repeatingForever(true));
    }
}

Color EdgeGlowState::color() const {
    return colorFrom_.lerp(colorTo_, colorMix_.value());
}

QRgb EdgeGlowState::drawn() const {
    return drawnRgba(color().at(edgeAlpha() * viewAlpha() * breath()));
}

void EdgeGlowState::changed() {
    for (auto [value, wanted] :
         {std::pair{&edgeOpacity_, edgeWanted_}, std::pair{&viewOpacity_, viewWanted_}}) {
        if (!value->animating() && value->target() != wanted) {
            follow(*value, wanted);
            return; // follow() called back here
        }
    }
    if (onChange_) {
        onChange_();
    }
}

} // namespace velmo::design
