/*
 * Works out and paints the ring button's look from values its owner supplies and from the hover
 * flag. The progress and celebration setters store a value and repaint. The ring state and
 * full-polish setters call retarget(), and so do the hover and look hooks. retarget() compares the
 * current keys with what it saw on its last run, so each change gets its own animation. The
 * animated values and the dots repaint through the kit's clock whenever they move. paintEvent
 * stacks the press, lift, calm and celebration transforms about the centre, hands the face to
 * ringface::paint, then draws the dots with the same transform.
 */
#include "popover/views/PolishRing.h"

#include <QPainter>
#include <cmath>

namespace velmo::popover {

using design::Animation;
using design::Color;
using design::VelmoTheme;

namespace {

// The glow strength the reassuring look eases to; every other look eases the glow back to 0.
constexpr double kGlow = 0.55;

// Geometry for the reassurance dots: twelve dots on a 15-point radius, each one offset by the
// per-dot delay from the one before.
ReassuranceDots::Geometry ringDots() {
    return {.count = 12, .radius = 15, .dotSize = 2.2, .perDotDelay = 0.024};
}

} // namespace

// The base hover progress is given no animation, so it follows the flag at once; the ring eases
// its own lift and shrink instead. The label starts muted, the glow and lift at 0, and the calm
// scale at 1 (full size).
PolishRing::PolishRing(design::Kit& kit, std::function<void()> onTap, QWidget* parent)
    : PopoverButton(kit, PillowPressStyle(), std::nullopt, std::move(onTap), parent),
      label_(kit.clock, kMutedLabel), glow_(kit.clock, 0), lift_(kit.clock, 0), calm_(kit.clock, 1),
      dots_(kit.clock, ringDots()) {
    // Any of the four animated values moving repaints the ring.
    for (auto* v : {&label_, &glow_, &lift_, &calm_}) {
        v->setOnChange([this] { update(); });
    }
    dots_.setOnChange([this] { update(); });
    // Fixed to the face plus kBleed (42) on every side, so the widget is 84 points wider and
    // taller than the circle.
    setFixedSize(sizeHint());
}

QSize PolishRing::sizeHint() const {
    const int side = static_cast<int>(ringface::kDiameter);
    return QSize(side, side).grownBy(bleed());
}

// Only the circle inside the frame counts, so the square's corners and the bleed take no clicks
// and no hover.
QPainterPath PolishRing::hitArea() const {
    QPainterPath path;
    path.addEllipse(frameRect());
    return path;
}

// Progress only changes what is painted, so it repaints without retargeting.
void PolishRing::setProgress(double progress) {
    if (progress == progress_) {
        return;
    }
    progress_ = progress;
    update();
}

// The state is one of the inputs of showsNothingToPolish(), so a change has to retarget.
void PolishRing::setRingState(monitor::RingState state) {
    if (state == state_) {
        return;
    }
    state_ = state;
    retarget();
}

void PolishRing::setFullPolishAvailable(bool available) {
    if (available == fullPolishAvailable_) {
        return;
    }
    fullPolishAvailable_ = available;
    retarget();
}

// The owner animates the scale; the ring only applies it at paint time.
void PolishRing::setCelebrationScale(double scale) {
    if (scale == celebration_) {
        return;
    }
    celebration_ = scale;
    update();
}

// A change to any text resets the tool tip, name and hint. ValueChanged is sent only when the
// value text itself differs, so a tool-tip-only change leaves accessibility's value alone.
void PolishRing::setTexts(const Texts& texts) {
    if (texts == texts_) {
        return;
    }
    const bool valueChanged = texts.value != texts_.value;
    texts_ = texts;
    setPlainToolTip(texts_.toolTip);
    setAccessibleTexts(texts_.name, texts_.hint);
    if (valueChanged) {
        notifyAccessibleChange(QAccessible::ValueChanged);
    }
}

// This is the reassuring look. It needs the pointer inside the circle, no full polish available,
// and a healthy ring.
bool PolishRing::showsNothingToPolish() const {
    return hovered() && !isFullPolishAvailable() && state_ == monitor::RingState::healthy;
}

// A full polish gives a near-opaque label, slightly stronger in dark mode. Otherwise the label is
// hidden in the reassuring look and muted at 0.36 in all other cases.
double PolishRing::labelTarget() const {
    if (isFullPolishAvailable()) {
        return isDark() ? 0.98 : 0.96;
    }
    return showsNothingToPolish() ? 0.0 : kMutedLabel;
}

Color PolishRing::dotColor() const {
    return isDark() ? VelmoTheme::aqua : VelmoTheme::tealDeep;
}

// The was* fields are updated before any animation starts, so the next call compares against this
// one.
void PolishRing::retarget() {
    const bool full = isFullPolishAvailable();
    const bool nothing = showsNothingToPolish();
    const bool fullChanged = full != wasFull_;
    const bool nothingChanged = nothing != wasNothing_;
    const bool hoverChanged = hovered() != wasHovered_;
    wasFull_ = full;
    wasNothing_ = nothing;
    wasHovered_ = hovered();

    // The label eases with whichever of its two keys changed; a change of look alone jumps.
    if (fullChanged) {
        label_.animate(labelTarget(), Animation::easeInOut(0.35));
    } else if (nothingChanged) {
        label_.animate(labelTarget(), Animation::easeInOut(0.22));
    } else if (label_.target() != labelTarget()) {
        label_.set(labelTarget());
    }
    if (nothingChanged) {
        glow_.animate(nothing ? kGlow : 0.0, Animation::easeInOut(0.22));
        dots_.setShowing(nothing);
    }

    // The lift and the shrink ride the spring of the key that changed; the calm one wins.
    const Animation motion = nothingChanged ? Animation::spring(0.34, 0.78)
                             : hoverChanged ? Animation::spring(0.32, 0.8)
                                            : Animation::easeInOut(0.35);
    // A negative offset moves the orb up; only a hovered ring with a full polish lifts.
    const double lift = hovered() && full ? -kLift : 0.0;
    if (lift_.target() != lift) {
        lift_.animate(lift, motion);
    }
    const double calm = nothing ? kCalmScale : 1.0;
    if (calm_.target() != calm) {
        calm_.animate(calm, motion);
    }
    update();
}

RingFaceLook PolishRing::look() const {
    return {isDark(), progress_, kit().clock.scheduler().localHour(), label_.value(),
            glow_.value()};
}

void PolishRing::paintEvent(QPaintEvent*) {
    ++paints_;
    QPainter p(this);
    const QRectF face = frameRect();
    const QPointF c = face.center();
    // Outermost first: the celebration, the calm shrink, the hover lift, then the press.
    QTransform t = pressMotion().transform(c);
    t *= QTransform::fromTranslate(0, lift());
    t *= scaledAbout(c, calmScale());
    t *= scaledAbout(c, celebration_);
    // Combining keeps whatever transform the painter already had.
    p.setTransform(t, true);
    ringface::paint(p, kit(), face, look(), logicalDpiY());
    // The dots are drawn after the face under the same transform, so they lift and shrink with the
    // orb.
    dots_.paint(p, c, dotColor());
}

} // namespace velmo::popover
