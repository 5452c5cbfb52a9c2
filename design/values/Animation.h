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
    // A value that only waits for a delayed takeover sleeps off the clock, so waiting costs no
    // frames; the clock knows it only to detach it when the clock goes first.
    void sleep(AnimatedValue* v);
    void unsleep(AnimatedValue* v);
    void tick();
    void arm();

    runtime::Scheduler* sched_;
    runtime::Duration frameInterval_;
    std::vector<AnimatedValue*> moving_;
    std::vector<AnimatedValue*> sleeping_;
    runtime::Cancellable frame_;
    runtime::SteadyTime frameAt_{}; // when the pending frame is due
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
    // A slow motion whose output changes visibly only every so often may ask for frames that
    // far apart (never closer than the clock's own): fewer wake-ups of the main loop.
    void setFrameInterval(runtime::Duration interval) { frameInterval_ = interval; }

    double value() const { return valueAt(clock_ ? clock_->now() : runtime::SteadyTime{}); }
    // Exact at any instant, takeovers that wait for their start included.
    double valueAt(runtime::SteadyTime t) const;
    double velocityAt(runtime::SteadyTime t) const;
    // Where the value ends once every takeover has run.
    double target() const { return waiting_.empty() ? now_.to : waiting_.back().motion.to; }
    // Moving, or waiting for a takeover.
    bool animating() const { return now_.moving || !waiting_.empty(); }
    std::size_t waitingCount() const { return waiting_.size(); }

    // Jumps to v with no animation; takeovers still waiting are dropped.
    void set(double v);
    // Moves from the presented value to `to`; a running animation is taken over, and a spring
    // carries on with the velocity the value has at this instant. With a delay the takeover
    // waits and then starts from the value presented at its start; several may wait at once,
    // and one that starts later takes over from one that started earlier.
    void animate(double to, const Animation& animation, runtime::Duration delay = {});

private:
    friend class AnimationClock;

    // One stretch of motion: from `from` (with velocity v0) to `to`, started at `start`.
    struct Motion {
        double from = 0;
        double to = 0;
        double v0 = 0;
        Animation animation;
        runtime::SteadyTime start{};
        bool moving = false;

        double valueAt(runtime::SteadyTime t) const;
        double velocityAt(runtime::SteadyTime t) const;
        // Seconds after `start` when it has come to rest; never for repeating ones.
        double end() const;
        // The motion toward `target` that takes this one over at `at`.
        Motion takenOverAt(runtime::SteadyTime at, double target, const Animation& a) const;
    };
    struct Takeover {
        runtime::SteadyTime start;
        Motion motion; // its from and v0 are filled in when it starts
    };

    // Advances to `now`; false once the value has come to rest or only waits.
    bool frame(runtime::SteadyTime now);
    // Starts the takeovers whose time has come.
    void promote(runtime::SteadyTime now);
    void wake();
    void sleepUntilNextTakeover();

    AnimationClock* clock_;
    Motion now_;
    std::vector<Takeover> waiting_; // by start; equal starts in the order they were asked
    runtime::Cancellable wake_;
    runtime::Duration frameInterval_{};
    runtime::SteadyTime nextFrame_{};
    std::function<void()> onChange_;
};

} // namespace velmo::design
