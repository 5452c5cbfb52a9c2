#pragma once

#include "runtime/Scheduler.h"

#include <chrono>
#include <functional>
#include <vector>

namespace velmo::design {

// A cubic Bézier timing curve through (0,0) and (1,1) with control points (x1,y1) and (x2,y2).
class CubicBezier {
public:
    constexpr CubicBezier(double x1, double y1, double x2, double y2)
        : x1_(x1), y1_(y1), x2_(x2), y2_(y2) {}
    // Progress at time fraction x (0...1).
    double operator()(double x) const;

private:
    double x1_, y1_, x2_, y2_;
};

struct Animation {
    enum class Kind { linear, easeIn, easeOut, easeInOut, spring, cubic };

    Kind kind = Kind::easeInOut;
    double duration = 0.35; // seconds, curves only
    double response = 0.55; // seconds, springs only
    double dampingFraction = 0.825;
    bool repeatForever = false;
    bool autoreverses = false;
    // Control points of a cubic timing curve (Kind::cubic only).
    double x1 = 0.25, y1 = 0.1, x2 = 0.25, y2 = 1.0;

    static Animation linear(double seconds) { return {Kind::linear, seconds}; }
    static Animation easeIn(double seconds) { return {Kind::easeIn, seconds}; }
    static Animation easeOut(double seconds) { return {Kind::easeOut, seconds}; }
    static Animation easeInOut(double seconds) { return {Kind::easeInOut, seconds}; }
    static Animation spring(double response, double dampingFraction) {
        return {Kind::spring, 0, response, dampingFraction};
    }
    // A cubic Bézier timing curve through its control points; y outside 0...1 overshoots.
    static Animation timingCurve(double x1, double y1, double x2, double y2, double seconds) {
        Animation a{Kind::cubic, seconds};
        a.x1 = x1;
        a.y1 = y1;
        a.x2 = x2;
        a.y2 = y2;
        return a;
    }
    // The platform's default timing curve, (0.25, 0.1) and (0.25, 1).
    static Animation defaultCurve(double seconds) {
        return timingCurve(0.25, 0.1, 0.25, 1, seconds);
    }
    Animation repeatingForever(bool reverses) const {
        Animation a = *this;
        a.repeatForever = true;
        a.autoreverses = reverses;
        return a;
    }

    // The curve's progress at time fraction x (not for springs).
    double curve(double x) const;
};

// A damped spring of mass 1, stiffness (2π/response)² and damping 4π·ζ/response, solved in
// closed form. x0 is the start's offset from the target, v0 its velocity (units per second).
struct SpringMotion {
    double response;
    double dampingFraction;
    double x0;
    double v0;

    double offset(double t) const;
    double velocity(double t) const;
    // The time after which the motion is within a thousandth of its start.
    double settleTime() const;
};

class AnimatedValue;

// Drives every moving value from the scheduler: one frame callback at display rate while
// anything moves, none at rest.
class AnimationClock {
public:
    static constexpr runtime::Duration kFrame = std::chrono::nanoseconds(16'666'667);

    explicit AnimationClock(runtime::Scheduler& scheduler, runtime::Duration frame = kFrame);
    ~AnimationClock();
    AnimationClock(const AnimationClock&) = delete;
    AnimationClock& operator=(const AnimationClock&) = delete;

    runtime::Scheduler& scheduler() const { return *sched_; }
    runtime::SteadyTime now() const { return sched_->now(); }
    // True while a frame is scheduled.
    bool running() const { return frame_.pending(); }
    std::size_t movingCount() const { return moving_.size(); }

private:
    friend class AnimatedValue;
    void start(AnimatedValue* v);
    void stop(AnimatedValue* v);
    void tick();
    void arm();

    runtime::Scheduler* sched_;
    runtime::Duration frameInterval_;
    std::vector<AnimatedValue*> moving_;
    runtime::Cancellable frame_;
};

// A number that moves toward its target over time. The presented value is worked out for the
// clock's current instant, so it is exact at any moment; frames only prompt repaints.
class AnimatedValue {
public:
    AnimatedValue(AnimationClock& clock, double initial);
    ~AnimatedValue();
    AnimatedValue(const AnimatedValue&) = delete;
    AnimatedValue& operator=(const AnimatedValue&) = delete;

    // Called on every frame while moving and once when the value comes to rest or jumps.
    void setOnChange(std::function<void()> fn) { onChange_ = std::move(fn); }

    double value() const { return valueAt(clock_->now()); }
    double valueAt(runtime::SteadyTime t) const;
    double velocityAt(runtime::SteadyTime t) const;
    double target() const { return to_; }
    bool animating() const { return moving_; }

    // Jumps to v with no animation.
    void set(double v);
    // Moves from the presented value to `to`; a running animation is taken over, and a spring
    // carries on with the velocity the value has at this instant.
    void animate(double to, const Animation& animation);

private:
    friend class AnimationClock;
    // Advances to `now`; false once the value has come to rest.
    bool frame(runtime::SteadyTime now);
    double elapsed(runtime::SteadyTime t) const;

    AnimationClock* clock_;
    double from_;
    double to_;
    double v0_ = 0;
    Animation animation_;
    runtime::SteadyTime start_{};
    bool moving_ = false;
    std::function<void()> onChange_;
};

} // namespace velmo::design
