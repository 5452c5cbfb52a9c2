/*
 * Drives and draws a ring of dots: each dot has its own animated value from 0 (hidden) to 1
 * (shown), and one more value scales the whole ring. setShowing starts those animations, staggered
 * dot by dot on the way in and all together on the way out, and every value reports its steps
 * through the one callback given to setOnChange. paint only reads the current values through
 * dotOpacity, dotScale and ringScale, so any widget can call it inside its own transform.
 * DottedReassuranceRing owns one set of dots, repaints on each step and centres them in a square
 * sized from reach.
 */
#include "popover/views/DottedReassuranceRing.h"

#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

namespace velmo::popover {

using design::Animation;
using design::Color;

// The ring starts at kHiddenRingScale and every dot at 0, so a new ring draws nothing until shown;
// a negative count makes no dots at all.
ReassuranceDots::ReassuranceDots(design::AnimationClock& clock, Geometry geometry)
    : geometry_(geometry), ring_(clock, kHiddenRingScale) {
    for (int i = 0; i < std::max(0, geometry_.count); ++i) {
        dots_.push_back(std::make_unique<design::AnimatedValue>(clock, 0));
    }
}

// Every dot gets a copy of fn and the ring takes it last by move, so the ring must stay the final
// receiver.
void ReassuranceDots::setOnChange(std::function<void()> fn) {
    for (auto& dot : dots_) {
        dot->setOnChange(fn);
    }
    ring_.setOnChange(std::move(fn));
}

void ReassuranceDots::setShowing(bool showing) {
    if (showing == showing_) {
        return;
    }
    showing_ = showing;
    // The whole ring springs between 0.94 and 1 alongside the dots, so repeated calls with the
    // same value are dropped above to avoid restarting it.
    ring_.animate(showing ? 1.0 : kHiddenRingScale, Animation::spring(0.42, 0.78));
    for (std::size_t i = 0; i < dots_.size(); ++i) {
        auto& dot = *dots_[i];
        if (showing) {
            // Dot i starts after i × perDotDelay seconds; with the default 0.024 s the twelfth dot
            // (i = 11) waits 0.264 s.
            const auto delay = std::chrono::duration_cast<runtime::Duration>(
                std::chrono::duration<double>(geometry_.perDotDelay * static_cast<double>(i)));
            dot.animate(1, Animation::spring(0.34, 0.72), delay);
        } else {
            // Dots still waiting for their turn must not pop in after the ring was hidden.
            dot.set(dot.value());
            // Every dot fades from wherever it stands, together, over 0.16 s.
            dot.animate(0, Animation::easeOut(0.16));
        }
    }
}

QPointF ReassuranceDots::dotOffset(int index, int count, double radius) {
    // Index 0 sits at −π/2, straight up because screen y grows downward, and larger angles turn
    // clockwise; with count 12, index 3 gives θ = 0, a point radius to the right. max(1, count)
    // keeps a zero count from dividing by zero.
    const double theta = 2 * std::numbers::pi * index / std::max(1, count) - std::numbers::pi / 2;
    return {radius * std::cos(theta), radius * std::sin(theta)};
}

double ReassuranceDots::dotOpacity(int index) const {
    // The product is clamped so a dot value outside 0…1 never yields an opacity outside the
    // painter's range.
    return std::clamp(kOpacity * dots_[static_cast<std::size_t>(index)]->value(), 0.0, 1.0);
}

double ReassuranceDots::dotScale(int index) const {
    // Runs linearly from 0.6 at value 0 to 1 at value 1 (0.8 at 0.5); unclamped, so a value past 1
    // draws the dot larger than dotSize.
    return kHiddenScale + (1 - kHiddenScale) * dots_[static_cast<std::size_t>(index)]->value();
}

std::size_t ReassuranceDots::waitingCount() const {
    std::size_t n = 0;
    for (const auto& d : dots_) {
        n += d->waitingCount();
    }
    return n;
}

double ReassuranceDots::reach() const {
    // With the default radius 15 and dotSize 2.2 this gives 17.2 × 1.1 + 1 = 19.92.
    return (geometry_.radius + geometry_.dotSize) * 1.1 + 1;
}

void ReassuranceDots::paint(QPainter& p, const QPointF& centre, const Color& color) const {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.translate(centre);
    // Scaling after the translate shrinks the ring towards its centre rather than towards the
    // widget's corner.
    p.scale(ringScale(), ringScale());
    for (int i = 0; i < static_cast<int>(dots_.size()); ++i) {
        const double opacity = dotOpacity(i);
        // Dots that are fully faded are skipped instead of drawn transparent.
        if (opacity <= 0) {
            continue;
        }
        const double d = geometry_.dotSize * dotScale(i);
        p.setBrush(color.faded(opacity).toQColor());
        p.drawEllipse(dotOffset(i, geometry_.count, geometry_.radius), d / 2, d / 2);
    }
    p.restore();
}

DottedReassuranceRing::DottedReassuranceRing(design::Kit& kit, ReassuranceDots::Geometry geometry,
                                             QWidget* parent)
    : KitWidget(kit, parent), dots_(kit.clock, geometry) {
    // The ring only decorates, so clicks pass through to whatever lies beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    dots_.setOnChange([this] { update(); });
}

void DottedReassuranceRing::setColor(const Color& color) {
    if (color == color_) {
        return;
    }
    color_ = color;
    update();
}

QSize DottedReassuranceRing::sizeHint() const {
    // Odd, so the centre falls in the middle of a pixel.
    const int side = 2 * static_cast<int>(std::ceil(dots_.reach())) + 1;
    return {side, side};
}

void DottedReassuranceRing::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // For a 41-point side the centre is 20.5, the middle of pixel 20.
    dots_.paint(p, QRectF(rect()).center(), color_);
}

} // namespace velmo::popover
