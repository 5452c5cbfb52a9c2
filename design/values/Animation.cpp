/*
 * Provides timing curves, a closed-form spring and the clock that drives animated values. An
 * AnimatedValue holds one current Motion plus delayed takeovers sorted by start, and computes its
 * value at any instant by replaying the takeovers due by then, so frames only prompt repaints.
 * AnimationClock keeps the moving values and a single scheduler callback set for the earliest
 * nextFrame_. tick advances each due value through frame(); a value that comes to rest leaves the
 * moving list and sleeps until its next takeover, whose own scheduler callback runs wake() to
 * restart it.
 */
#include "design/values/Animation.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmo::design {

// Finds the parameter t whose x equals the given x and returns y at that t. Newton's method runs
// up to 8 steps starting from t = x, and bisection on 0...1 finishes the job when Newton stalls;
// bisection relies on x rising with t.
double CubicBezier::operator()(double x) const {
    if (x <= 0) {
        return 0;
    }
    if (x >= 1) {
        return 1;
    }
    const auto bez = [](double a, double b, double t) {
        const double u = 1 - t;
        // Bernstein form with fixed end points 0 and 1, so only the two control coordinates vary.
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
            break;
        }
        t -= err / d;
    }
    double lo = 0;
    double hi = 1;
    t = std::clamp(t, 0.0, 1.0);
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

// The three named kinds use fixed control points. Linear, and any other kind, is the identity
// clamped to 0...1.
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
        return std::clamp(x, 0.0, 1.0);
    }
}

// The underdamped case oscillates at the damped frequency wd. The critically damped and overdamped
// cases decay without crossing zero, and the overdamped constants come from offset(0) = x0 and
// velocity(0) = v0. Response 0.55 gives w0 = 2π / 0.55 ≈ 11.42 rad/s.
double SpringMotion::offset(double t) const {
    const double w0 = 2 * std::numbers::pi / response;
    const double z = dampingFraction;
    if (z < 1) {
        const double wd = w0 * std::sqrt(1 - z * z);
        return std::exp(-z * w0 * t) *
               (x0 * std::cos(wd * t) + (v0 + z * w0 * x0) / wd * std::sin(wd * t));
    }
    if (z == 1) {
        return std::exp(-w0 * t) * (x0 + (v0 + w0 * x0) * t);
    }
    const double s = std::sqrt(z * z - 1);
    const double r1 = -w0 * (z - s);
    const double r2 = -w0 * (z + s);
    const double c2 = (v0 - r1 * x0) / (r2 - r1);
    const double c1 = x0 - c2;
    return c1 * std::exp(r1 * t) + c2 * std::exp(r2 * t);
}

// Central difference with h = 1e-5. Near zero it switches to a forward difference, so offset is
// never evaluated before the start.
double SpringMotion::velocity(double t) const {
    const double h = 1e-5;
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
    // Example: x0 = 1, v0 = 0, response 0.55 and damping 0.825 give rate ≈ 9.42 and ln(1000) /
    // 9.42 ≈ 0.73 s.
    return std::min(10.0, std::log(1000.0 * start / peak) / rate);
}

AnimationClock::AnimationClock(runtime::Scheduler& scheduler, runtime::Duration frame)
    : sched_(&scheduler), frameInterval_(frame) {}

// Detaches every known value so it neither calls into the clock after it is gone nor wakes later.
AnimationClock::~AnimationClock() {
    for (auto* list : {&moving_, &sleeping_}) {
        for (auto* v : *list) {
            v->now_.moving = false;
            v->waiting_.clear();
            v->wake_.cancel();
            v->clock_ = nullptr;
        }
    }
}

void AnimationClock::start(AnimatedValue* v) {
    unsleep(v);
    if (std::find(moving_.begin(), moving_.end(), v) != moving_.end()) {
        return;
    }
    // A value joins the frame already due when that comes soon enough, so values started at
    // different moments share one frame rather than each waking the loop.
    const auto interval = std::max(frameInterval_, v->frameInterval_);
    const auto own = sched_->now() + interval;
    // A value whose own frame would come 16.7 ms from now joins a frame already due in 5 ms.
    v->nextFrame_ = frame_.pending() && frameAt_ <= own ? frameAt_ : own;
    moving_.push_back(v);
    arm();
}

void AnimationClock::stop(AnimatedValue* v) {
    moving_.erase(std::remove(moving_.begin(), moving_.end(), v), moving_.end());
    if (moving_.empty()) {
        frame_.cancel();
    }
}

void AnimationClock::sleep(AnimatedValue* v) {
    if (std::find(sleeping_.begin(), sleeping_.end(), v) == sleeping_.end()) {
        sleeping_.push_back(v);
    }
}

void AnimationClock::unsleep(AnimatedValue* v) {
    sleeping_.erase(std::remove(sleeping_.begin(), sleeping_.end(), v), sleeping_.end());
}

void AnimationClock::arm() {
    if (moving_.empty()) {
        frame_.cancel();
        return;
    }
    const auto due = (*std::min_element(moving_.begin(), moving_.end(), [](auto* a, auto* b) {
                         return a->nextFrame_ < b->nextFrame_;
                     }))->nextFrame_;
    // A frame already pending at or before the earliest due time is left as it is.
    if (frame_.pending() && frameAt_ <= due) {
        return;
    }
    frameAt_ = due;
    frame_ = sched_->after(due - sched_->now(), [this] { tick(); });
}

void AnimationClock::tick() {
    const auto t = sched_->now();
    // Callbacks may start or stop other values; work on a copy and re-check membership.
    const auto snapshot = moving_;
    for (auto* v : snapshot) {
        if (std::find(moving_.begin(), moving_.end(), v) == moving_.end() || v->nextFrame_ > t) {
            continue;
        }
        // The next frame is counted from this tick's time and is never closer than the clock's own
        // interval.
        v->nextFrame_ = t + std::max(frameInterval_, v->frameInterval_);
        if (!v->frame(t)) {
            stop(v);
            // onChange_ still runs after the stop, so the listener sees the resting value once.
            v->sleepUntilNextTakeover();
        }
        if (v->onChange_) {
            v->onChange_();
        }
    }
    arm();
}

// Elapsed time clamps at zero. A spring adds its offset to the target. A curve with duration 1
// that autoreverses reads curve(0.3) at 2.3 s and curve(0.7) at 1.3 s.
double AnimatedValue::Motion::valueAt(runtime::SteadyTime t) const {
    if (!moving) {
        return to;
    }
    const double e = std::max(0.0, std::chrono::duration<double>(t - start).count());
    if (animation.kind == Animation::Kind::spring) {
        return to +
               SpringMotion{animation.response, animation.dampingFraction, from - to, v0}.offset(e);
    }
    const double d = animation.duration;
    if (d <= 0) {
        return to;
    }
    double phase = e / d;
    if (!animation.repeatForever) {
        return from + (to - from) * animation.curve(std::min(phase, 1.0));
    }
    const double cycle = std::floor(phase);
    phase -= cycle;
    const bool backward = animation.autoreverses && static_cast<long long>(cycle) % 2 == 1;
    return from + (to - from) * animation.curve(backward ? 1 - phase : phase);
}

double AnimatedValue::Motion::velocityAt(runtime::SteadyTime t) const {
    if (!moving) {
        return 0;
    }
    if (animation.kind == Animation::Kind::spring) {
        const double e = std::max(0.0, std::chrono::duration<double>(t - start).count());
        return SpringMotion{animation.response, animation.dampingFraction, from - to, v0}.velocity(
            e);
    }
    // A curve's velocity is estimated by a central difference over ±100 µs, which spans 2e-4 s.
    const auto h = std::chrono::microseconds(100);
    return (valueAt(t + h) - valueAt(t - h)) / 2e-4;
}

double AnimatedValue::Motion::end() const {
    if (animation.kind == Animation::Kind::spring) {
        return SpringMotion{animation.response, animation.dampingFraction, from - to, v0}
            .settleTime();
    }
    return animation.duration;
}

// The new motion starts from the value presented at `at`. A spring inherits the velocity there,
// while a curve starts from rest. It stays still only when it is already on target with no
// velocity and does not repeat.
AnimatedValue::Motion AnimatedValue::Motion::takenOverAt(runtime::SteadyTime at, double target,
                                                         const Animation& a) const {
    Motion m;
    m.from = valueAt(at);
    m.to = target;
    m.v0 = a.kind == Animation::Kind::spring ? velocityAt(at) : 0;
    m.animation = a;
    m.start = at;
    m.moving = m.from != m.to || m.v0 != 0 || a.repeatForever;
    return m;
}

AnimatedValue::AnimatedValue(AnimationClock& clock, double initial) : clock_(&clock) {
    now_.from = now_.to = initial;
}

AnimatedValue::~AnimatedValue() {
    if (clock_) {
        clock_->stop(this);
        clock_->unsleep(this);
    }
}

// Replays the due takeovers on a copy without changing any state, so any instant can be asked
// about.
double AnimatedValue::valueAt(runtime::SteadyTime t) const {
    if (waiting_.empty() || waiting_.front().start > t) {
        return now_.valueAt(t);
    }
    Motion m = now_;
    for (const auto& w : waiting_) {
        if (w.start > t) {
            break;
        }
        m = m.takenOverAt(w.start, w.motion.to, w.motion.animation);
    }
    return m.valueAt(t);
}

double AnimatedValue::velocityAt(runtime::SteadyTime t) const {
    if (waiting_.empty() || waiting_.front().start > t) {
        return now_.velocityAt(t);
    }
    const auto h = std::chrono::microseconds(100);
    return (valueAt(t + h) - valueAt(t - h)) / 2e-4;
}

void AnimatedValue::set(double v) {
    now_ = Motion{};
    now_.from = now_.to = v;
    waiting_.clear();
    wake_.cancel();
    if (clock_) {
        clock_->stop(this);
        clock_->unsleep(this);
    }
    if (onChange_) {
        onChange_();
    }
}

// With no clock the value jumps. A delayed takeover is inserted after equal starts, so those keep
// the order they were asked in. Its from and v0 are placeholders.
void AnimatedValue::animate(double to, const Animation& animation, runtime::Duration delay) {
    if (!clock_) {
        set(to);
        return;
    }
    const auto now = clock_->now();
    if (delay > runtime::Duration::zero()) {
        const auto start = now + delay;
        const auto at = std::upper_bound(waiting_.begin(), waiting_.end(), start,
                                         [](auto s, const Takeover& w) { return s < w.start; });
        waiting_.insert(at, Takeover{start, Motion{0, to, 0, animation, start, true}});
        // A moving value picks the takeover up in frame(); one at rest must sleep until the
        // takeover's start.
        if (!now_.moving) {
            sleepUntilNextTakeover();
        }
        return;
    }
    // Due takeovers run first, so the new motion takes over from the latest one.
    promote(now);
    now_ = now_.takenOverAt(now, to, animation);
    if (now_.moving) {
        clock_->start(this);
        return;
    }
    // Already there: at rest, or asleep until the next takeover.
    clock_->stop(this);
    sleepUntilNextTakeover();
    if (onChange_) {
        onChange_();
    }
}

// Each takeover is applied at its own start rather than at now, which keeps the presented value
// continuous.
void AnimatedValue::promote(runtime::SteadyTime now) {
    std::size_t started = 0;
    for (const auto& w : waiting_) {
        if (w.start > now) {
            break;
        }
        now_ = now_.takenOverAt(w.start, w.motion.to, w.motion.animation);
        ++started;
    }
    waiting_.erase(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(started));
}

// Snaps a finished non-repeating motion onto its target, so valueAt afterwards returns `to`
// exactly.
bool AnimatedValue::frame(runtime::SteadyTime now) {
    promote(now);
    if (now_.moving && !now_.animation.repeatForever &&
        std::chrono::duration<double>(now - now_.start).count() >= now_.end()) {
        now_.from = now_.to;
        now_.v0 = 0;
        now_.moving = false;
    }
    return now_.moving;
}

void AnimatedValue::sleepUntilNextTakeover() {
    if (!clock_ || waiting_.empty()) {
        wake_.cancel();
        return;
    }
    clock_->sleep(this);
    wake_ = clock_->scheduler().after(waiting_.front().start - clock_->now(), [this] { wake(); });
}

// Restarts frames if the takeover moves the value; otherwise waits for the next takeover.
void AnimatedValue::wake() {
    if (!clock_) {
        return;
    }
    clock_->unsleep(this);
    promote(clock_->now());
    if (now_.moving) {
        clock_->start(this);
    } else {
        sleepUntilNextTakeover();
    }
}

} // namespace velmo::design
