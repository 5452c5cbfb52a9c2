#pragma once

#include "monitor/RingState.h"
#include "popover/views/DottedReassuranceRing.h"
#include "popover/views/PopoverButton.h"
#include "popover/views/RingFace.h"

namespace velmo::popover {

// The ring: one large button whose label is the orb. It takes plain values from its owner (the
// drawn ring value and state, whether a full polish is available, the celebration scale) and
// works out from them and from the pointer what the orb shows:
//   ready       a full polish is possible: strong label; the orb lifts 2.5 points when hovered;
//   muted       otherwise: label at 0.36;
//   reassuring  the pointer rests on a healthy ring: label gone, an aqua glow and twelve dots,
//               the orb shrinks to 0.985.
// The hit area (clicks and hover) is the 96-point circle; shadows, lift, press, celebration
// scale and the dots paint beyond the frame, in its bleed. Everything moves on the kit's clock.
class PolishRing final : public PopoverButton {
public:
    static constexpr double kLift = 2.5;
    static constexpr double kCalmScale = 0.985;
    static constexpr double kMutedLabel = 0.36;

    // What the ring says to the pointer and to accessibility; the headline is its value.
    struct Texts {
        QString toolTip;
        QString name;
        QString hint;
        QString value;
        bool operator==(const Texts&) const = default;
    };

    PolishRing(design::Kit& kit, std::function<void()> onTap, QWidget* parent = nullptr);

    void setProgress(double progress);
    void setRingState(monitor::RingState state);
    // The model's word: the ring is not healthy, the helper is enabled and no Polish runs.
    void setFullPolishAvailable(bool available);
    // The celebration's scale as its owner presents it now (1 at rest).
    void setCelebrationScale(double scale);
    void setTexts(const Texts& texts);

    double progress() const { return progress_; }
    monitor::RingState ringState() const { return state_; }
    bool isFullPolishAvailable() const { return fullPolishAvailable_; }
    bool showsNothingToPolish() const;

    // As presented now.
    RingFaceLook look() const;
    double lift() const { return lift_.value(); }
    double calmScale() const { return calm_.value(); }
    const ReassuranceDots& dots() const { return dots_; }
    design::Color dotColor() const;
    std::size_t paintCount() const { return paints_; }

    QPainterPath hitArea() const override;
    QMargins bleed() const override { return {kBleed, kBleed, kBleed, kBleed}; }
    QSize sizeHint() const override;
    QString accessibleValue() const override { return texts_.value; }

protected:
    void paintEvent(QPaintEvent*) override;
    void hoverChanged(bool) override { retarget(); }
    void lookChanged() override { retarget(); }

private:
    // The far shadow (15, 7 down) at the celebration's peak scale, with the lift: 42 points.
    static constexpr int kBleed = 42;

    double labelTarget() const;
    void retarget();

    double progress_ = 0;
    monitor::RingState state_ = monitor::RingState::healthy;
    bool fullPolishAvailable_ = false;
    double celebration_ = 1;
    Texts texts_;

    // What the last retarget saw, to pick the animation that belongs to each change.
    bool wasFull_ = false;
    bool wasNothing_ = false;
    bool wasHovered_ = false;

    design::AnimatedValue label_;
    design::AnimatedValue glow_;
    design::AnimatedValue lift_;
    design::AnimatedValue calm_;
    ReassuranceDots dots_;
    std::size_t paints_ = 0;
};

} // namespace velmo::popover
