/*
 * Implements cubic Bézier timing curves, a closed-form damped spring and the frame loop that
 * drives animated values. An AnimatedValue keeps its start value, target, start time and
 * animation, and works out its value for any instant on demand. The AnimationClock lists the
 * values in motion and keeps one scheduler frame pending while that list is non-empty. On each
 * tick the clock asks every value whether it has finished, drops those that have, and calls their
 * change callbacks. Value and clock point at each other, and each destructor removes or clears the
 * other side's link.
 */
#include "design/Animation.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmo::design {

double CubicBezier::operator()(double x) const {
    // Inputs outside 0...1 clamp to the end points, so the curve never extrapolates.
    if (x <= 0) {
        return 0;
    }
    if (x >= 1) {
        return 1;
    }
    // Bernstein form with the end points fixed at 0 and 1, so only the two control coordinates
    // appear.
    const auto bez = [](double a, double b, double t) {
        const double u = 1 - t;
        return 3 * u * u * t * a + 3 * u * t * t * b + t * t * t;
    };
    const auto dbez = [](double a, double b, double t) {
        const double u = 1 - t;
        return 3 * u * u * a + 6 * u * t * (b - a) + 3 * t * t * (1 - b);
    };
    // Newton's method from a good guess, with bisection where the slope is flat.
    double t = x;
    for (int i = 0; i < 8; ++i) {
        const double err = bez(x1_, x2_, t) - x;
        if (std::abs(err) < 1e-12) {
            return bez(y1_, y2_, t);
        }
        const double d = dbez(x1_, x2_, t);
        if (std::abs(d) < 1e-9) {
            // A near-flat slope would throw the Newton step far away, so bisection takes over.
            break;
        }
        t -= err / d;
    }
    double lo = 0;
    double hi = 1;
    t = std::clamp(t, 0.0, 1.0);
    // Bisection assumes x rises with t on 0...1, which holds for control x values within 0...1;
    // sixty halvings narrow the interval below 1e-18.
    for (int i = 0; i < 60; ++i) {
        const double err = bez(x1_, x2_, t) - x;
        if (std::abs(err) < 1e-12) {
            break;
        }
        (err > 0 ? hi : lo) = t;
        t = (lo + hi) / 2;
    }
    return bez(y1_, y2_, t);
}

double Animation::curve(double x) const {
    static constexpr CubicBezier in(0.42, 0, 1, 1);
    static constexpr CubicBezier out(0, 0, 0.58, 1);
    static constexpr CubicBezier inOut(0.42, 0, 0.58, 1);
    switch (kind) {
    case Kind::easeIn:
        return in(x);
    case Kind::easeOut:
        return out(x);
    case Kind::easeInOut:
        return inOut(x);
    case Kind::cubic:
        return CubicBezier(x1, y1, x2, y2)(x);
    default:
        // Linear lands here, and so does spring, though valueAt never asks a spring for its curve.
        return std::clamp(x, 0.0, 1.0);
    }
}

double SpringMotion::offset(double t) const {
    const double w0 = 2 * std::numbers::pi / response;
    const double z = dampingFraction;
    // Underdamped: an oscillation inside a decaying envelope.
    if (z < 1) {
        const double wd = w0 * std::sqrt(1 - z * z);
        return std::exp(-z * w0 * t) *
               (x0 * std::cos(wd * t) + (v0 + z * w0 * x0) / wd * std::sin(wd * t));
    }
    if (z == 1) {
        return std::exp(-w0 * t) * (x0 + (v0 + w0 * x0) * t);
    }
    // Overdamped: two real negative roots, r1 the slower one; c1 and c2 are solved from offset x0
    // and velocity v0 at t = 0.
    const double s = std::sqrt(z * z - 1);
    const double r1 = -w0 * (z - s);
    const double r2 = -w0 * (z + s);
    const double c2 = (v0 - r1 * x0) / (r2 - r1);
    const double c1 = x0 - c2;
    return c1 * std::exp(r1 * t) + c2 * std::exp(r2 * t);
}

double SpringMotion::velocity(double t) const {
    const double h = 1e-5;
    // Near the start a central difference would read before t = 0, so a forward difference is
    // used, and v0 itself at t <= 0.
    if (t < h) {
        return t <= 0 ? v0 : (offset(t + h) - offset(t)) / h;
    }
    return (offset(t + h) - offset(t - h)) / (2 * h);
}

double SpringMotion::settleTime() const {
    const double w0 = 2 * std::numbers::pi / response;
    const double z = dampingFraction;
    // The slowest decay rate of the envelope.
    const double rate = z < 1 ? z * w0 : w0 * (z - std::sqrt(z * z - 1));
    const double start = std::abs(x0) + std::abs(v0) / w0;
    if (start <= 0 || rate <= 0) {
        return 0;
    }
    // Until the envelope is down to a thousandth of the start, and never more than a few seconds.
    const double peak = std::max(std::abs(x0), std::abs(v0) / w0);
    // With x0 = 1, v0 = 0, response 0.55 and damping 0.825, the rate is about 9.42 and the result
    // ln(1000)/9.42 ≈ 0.73 s.
    return std::min(10.0, std::log(1000.0 * start / peak) / rate);
}

AnimationClock::AnimationClock(runtime::Scheduler& scheduler, runtime::Duration frame)
    : sched_(&scheduler), frameInterval_(frame) {}

AnimationClock::~AnimationClock() {
    // Values outliving the clock are left at rest with no clock, so their destructors and
    // animate() do not reach it.
    for (auto* v : moving_) {
        v->moving_ = false;
        v->clock_ = nullptr;
    }
}

void AnimationClock::start(AnimatedValue* v) {
    // A value already listed is not added twice.
    if (std::find(moving_.begin(), moving_.end(), v) == moving_.end()) {
        moving_.push_back(v);
    }
    arm();
}

void AnimationClock::stop(AnimatedValue* v) {
    moving_.erase(std::remove(moving_.begin(), moving_.end(), v), moving_.end());
    // With nothing moving, the pending frame is cancelled so the clock stops at rest.
    if (moving_.empty()) {
        frame_.cancel();
    }
}

void AnimationClock::arm() {
    // At most one frame is pending at a time.
    if (!moving_.empty() && !frame_.pending()) {
        frame_ = sched_->after(frameInterval_, [this] { tick(); });
    }
}

void AnimationClock::tick() {
    const auto t = sched_->now();
    // Callbacks may start or stop other values; work on a copy and re-check membership.
    const auto snapshot = moving_;
    for (auto* v : snapshot) {
        if (std::find(moving_.begin(), moving_.end(), v) == moving_.end()) {
            continue;
        }
        // A value that comes to rest is dropped first, and still gets one last change callback.
        if (!v->frame(t)) {
            stop(v);
            v->moving_ = false;
        }
        if (v->onChange_) {
            v->onChange_();
        }
    }
    // Re-arms for the next frame only if something is still moving.
    arm();
}

AnimatedValue::AnimatedValue(AnimationClock& clock, double initial)
    : clock_(&clock), from_(initial), to_(initial) {}

AnimatedValue::~AnimatedValue() {
    if (clock_ && moving_) {
        clock_->stop(this);
    }
}

double AnimatedValue::elapsed(runtime::SteadyTime t) const {
    return std::chrono::duration<double>(t - start_).count();
}

double AnimatedValue::valueAt(runtime::SteadyTime t) const {
    if (!moving_) {
        return to_;
    }
    // An instant before the start reads as the start.
    const double e = std::max(0.0, elapsed(t));
    if (animation_.kind == Animation::Kind::spring) {
        // The spring moves the offset from the target, so x0 is from_ minus to_.
        const SpringMotion m{animation_.response, animation_.dampingFraction, from_ - to_, v0_};
        return to_ + m.offset(e);
    }
    const double d = animation_.duration;
    if (d <= 0) {
        return to_;
    }
    double phase = e / d;
    if (!animation_.repeatForever) {
        return from_ + (to_ - from_) * animation_.curve(std::min(phase, 1.0));
    }
    const double cycle = std::floor(phase);
    phase -= cycle;
    // With autoreverses, odd cycles run backwards: duration 0.5 s at 0.7 s gives phase 1.4, cycle
    // 1, drawn as 0.6.
    const bool backward = animation_.autoreverses && static_cast<long long>(cycle) % 2 == 1;
    return from_ + (to_ - from_) * animation_.curve(backward ? 1 - phase : phase);
}

double AnimatedValue::velocityAt(runtime::SteadyTime t) const {
    if (!moving_) {
        return 0;
    }
    if (animation_.kind == Animation::Kind::spring) {
        const SpringMotion m{animation_.response, animation_.dampingFraction, from_ - to_, v0_};
        return m.velocity(std::max(0.0, elapsed(t)));
    }
    const auto h = std::chrono::microseconds(100);
    // A central difference over ±100 µs, a span of 2e-4 seconds.
    return (valueAt(t + h) - valueAt(t - h)) / 2e-4;
}

void AnimatedValue::set(double v) {
    from_ = to_ = v;
    v0_ = 0;
    if (moving_ && clock_) {
        clock_->stop(this);
    }
    moving_ = false;
    if (onChange_) {
        onChange_();
    }
}

void AnimatedValue::animate(double to, const Animation& animation) {
    if (!clock_) {
        set(to);
        return;
    }
    const auto now = clock_->now();
    // Both are read before from_, to_ and start_ change, because they depend on them.
    const double presented = valueAt(now);
    const double velocity = velocityAt(now);
    from_ = presented;
    to_ = to;
    // Only springs carry velocity into the new motion; curves start from rest.
    v0_ = animation.kind == Animation::Kind::spring ? velocity : 0;
    animation_ = animation;
    start_ = now;
    // A move to where the value already rests, with no velocity, is a plain jump.
    if (from_ == to_ && v0_ == 0 && !animation.repeatForever) {
        set(to);
        return;
    }
    moving_ = true;
    clock_->start(this);
}

bool AnimatedValue::frame(runtime::SteadyTime now) {
    // A repeating animation never comes to rest by itself.
    if (animation_.repeatForever) {
        return true;
    }
    const double e = elapsed(now);
    const double end =
        animation_.kind == Animation::Kind::spring
            ? SpringMotion{animation_.response, animation_.dampingFraction, from_ - to_, v0_}
                  .settleTime()
            : animation_.duration;
    if (e >= end) {
        from_ = to_;
        v0_ = 0;
        return false;
    }
    return true;
}

} // namespace velmo::design
