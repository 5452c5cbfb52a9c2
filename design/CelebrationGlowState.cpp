#include "design/CelebrationGlowState.h"

#include "design/values/VelmoTheme.h"

namespace velmo::design {

CelebrationGlowState::CelebrationGlowState(AnimationClock& clock)
    : toTeal_(clock, 0), intensity_(clock, 0) {
    toTeal_.setOnChange([this] { changed(); });
    intensity_.setOnChange([this] { changed(); });
}

void CelebrationGlowState::play(const Color& color) {
    using std::chrono::milliseconds;
    from_ = color;
    toTeal_.set(0);
    intensity_.set(0);
    intensity_.animate(kPeak, Animation::easeOut(0.4));
    toTeal_.animate(1, Animation::easeInOut(1.5), milliseconds(400));
    intensity_.animate(0, Animation::easeIn(0.9), milliseconds(1900));
}

Color CelebrationGlowState::currentColor() const {
    // Before the first glow the colour is clear; the blend keeps each colour's own opacity.
    return from_.lerp(VelmoTheme::teal.at(from_.a), toTeal_.value());
}

void CelebrationGlowState::changed() {
    if (onChange_) {
        onChange_();
    }
}

} // namespace velmo::design
