#pragma once

#include "design/values/Animation.h"
#include "design/values/Color.h"

#include <QColor>
#include <functional>

namespace velmo::design {

// What the edge glow shows: the ring value and the calm intensity it follows, and the look drawn
// from them. The drawn outputs (colour, edge opacity, view opacity) ease toward their new values
// over 1.2 s, so the glow fades in and out instead of jumping; the breath swings the opacity of
// the whole glow down to 85 % and back while it is on screen. The breath is kept apart from the
// bands' colour: the window applies it as its opacity, so breathing never repaints the bands.
class EdgeGlowState {
public:
    static constexpr double kThreshold = 0.9;
    static constexpr double kBreathLow = 0.85;
    static constexpr double kEaseSeconds = 1.2;
    static constexpr double kBreathSeconds = 4.5;
    // An opacity step below this is taken at once (about one 8-bit level as drawn).
    static constexpr double kSmallStep = 0.01;

    // The laws, as pure functions of the ring value p and the calm k.
    static Color edgeColor(double p);
    static double edgeOpacity(double p);
    // Before the breath.
    static double viewOpacity(double p, double k);

    explicit EdgeGlowState(AnimationClock& clock);

    double progress() const { return progress_; }
    double calm() const { return calm_; }
    // A ring value that is not a number shows nothing; calm outside 0...1 is clamped.
    void setProgress(double p);
    void setCalm(double k);

    // Breathes only while shown: a breath off screen would keep a clock running for nothing.
    void setBreathing(bool on);
    bool breathing() const { return breathing_; }

    // The eased outputs as presented now; the view opacity before the breath.
    Color color() const;
    double edgeAlpha() const { return edgeOpacity_.value(); }
    double viewAlpha() const { return viewOpacity_.value(); }
    double breath() const { return breath_.value(); }
    // What the bands draw at the edge: the colour at both opacities, the breath left out.
    Color bandColor() const { return color().at(edgeAlpha() * viewAlpha()); }
    // The colour of a band at its edge as it reaches the screen, breath included, in 8 bits;
    // alpha 0 when nothing shows.
    QRgb drawn() const;
    // True when the glow will show something once it has eased (p is 0.9 or more).
    bool wantsToShow() const { return edgeOpacity_.target() > 0 && viewOpacity_.target() > 0; }

    // Called whenever an output may have changed (every frame while one moves).
    void setOnChange(std::function<void()> fn) { onChange_ = std::move(fn); }

private:
    void retarget();
    void follow(AnimatedValue& value, double wanted);
    void changed();

    double progress_ = 0;
    double calm_ = 0;
    bool breathing_ = false;
    double edgeWanted_ = 0;
    double viewWanted_ = 0;
    Color colorFrom_;
    Color colorTo_;
    AnimatedValue colorMix_; // 0 shows colorFrom_, 1 colorTo_
    AnimatedValue edgeOpacity_;
    AnimatedValue viewOpacity_;
    AnimatedValue breath_;
    std::function<void()> onChange_;
};

} // namespace velmo::design
