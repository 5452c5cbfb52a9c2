#pragma once

#include "design/values/Animation.h"
#include "design/values/Color.h"

#include <functional>

namespace velmo::design {

// The celebration glow's colour and intensity. One glow washes in in the given colour, turns to
// the brand teal and fades out, 2.8 s in all.
class CelebrationGlowState {
public:
    static constexpr double kPeak = 0.55;

    explicit CelebrationGlowState(AnimationClock& clock);

    // Plays one glow in `color` (the ring's pressure colour). A glow already playing is dropped
    // with every phase it still had to come, so its fade cannot cut into the new one.
    void play(const Color& color);

    Color currentColor() const;
    double intensity() const { return intensity_.value(); }
    // The colour drawn at an edge: the current colour at the intensity.
    Color edgeColor() const { return currentColor().at(intensity()); }

    // Called whenever either value may have changed (every frame while it plays).
    void setOnChange(std::function<void()> fn) { onChange_ = std::move(fn); }

private:
    void changed();

    Color from_ = Color::clear();
    AnimatedValue toTeal_; // 0 shows `from_`, 1 shows teal
    AnimatedValue intensity_;
    std::function<void()> onChange_;
};

} // namespace velmo::design
