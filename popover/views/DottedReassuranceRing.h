#pragma once

#include "design/Kit.h"

#include <memory>
#include <vector>

namespace velmo::popover {

// `count` dots on a circle of `radius`, dot 0 at the top and the rest following clockwise.
// Showing pops them in one after another (a spring each, the i-th delayed by i × perDotDelay);
// hiding fades and shrinks them all at once (ease-out, 0.16 s), and the ring as a whole eases
// between 0.94 and 1. At rest nothing moves. The motion and the drawing live here so the ring
// button can draw the dots inside its own transform; DottedReassuranceRing shows them alone.
class ReassuranceDots {
public:
    struct Geometry {
        int count = 12;
        double radius = 15;
        double dotSize = 2.2;
        double perDotDelay = 0.024; // seconds
    };
    static constexpr double kOpacity = 0.88;
    static constexpr double kHiddenScale = 0.6;
    static constexpr double kHiddenRingScale = 0.94;

    ReassuranceDots(design::AnimationClock& clock, Geometry geometry);
    ReassuranceDots(const ReassuranceDots&) = delete;
    ReassuranceDots& operator=(const ReassuranceDots&) = delete;

    // Called whenever what is drawn may have changed.
    void setOnChange(std::function<void()> fn);
    void setShowing(bool showing);
    bool showing() const { return showing_; }
    const Geometry& geometry() const { return geometry_; }

    // Where dot `index` sits relative to the ring's centre (screen y grows downward).
    static QPointF dotOffset(int index, int count, double radius);
    // Dot `index` as presented now: opacity and scale.
    double dotOpacity(int index) const;
    double dotScale(int index) const;
    double ringScale() const { return ring_.value(); }
    // Takeovers still waiting for their delay (dots not yet started).
    std::size_t waitingCount() const;

    void paint(QPainter& p, const QPointF& centre, const design::Color& color) const;
    // How far the drawing reaches from the centre.
    double reach() const;

private:
    Geometry geometry_;
    bool showing_ = false;
    std::vector<std::unique_ptr<design::AnimatedValue>> dots_; // 0 hidden ... 1 shown
    design::AnimatedValue ring_;
};

// The dots as a view of their own, centred in the widget.
class DottedReassuranceRing final : public design::KitWidget {
public:
    DottedReassuranceRing(design::Kit& kit, ReassuranceDots::Geometry geometry,
                          QWidget* parent = nullptr);

    void setShowing(bool showing) { dots_.setShowing(showing); }
    bool showing() const { return dots_.showing(); }
    void setColor(const design::Color& color);
    design::Color color() const { return color_; }
    const ReassuranceDots& dots() const { return dots_; }

    QSize sizeHint() const override;
    bool accessibleHidden() const override { return true; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    ReassuranceDots dots_;
    design::Color color_ = design::Color::clear();
};

} // namespace velmo::popover
