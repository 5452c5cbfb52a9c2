#pragma once

#include "runtime/CancelToken.h"

#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>

namespace velmo::runtime {

using SteadyTime = std::chrono::steady_clock::time_point;
using WallTime = std::chrono::system_clock::time_point;
using Duration = std::chrono::nanoseconds;

namespace detail {
struct TimerEntry {
    bool cancelled = false;
    std::function<void()> fn;
};
} // namespace detail

// Handle to work scheduled with `after`. Cancels the work when destroyed unless detached, so a
// timer never outlives the object that owns the handle.
class [[nodiscard]] Cancellable {
public:
    Cancellable() = default;
    explicit Cancellable(std::shared_ptr<detail::TimerEntry> e) : entry_(std::move(e)) {}
    ~Cancellable() { cancel(); }
    Cancellable(Cancellable&&) noexcept = default;
    Cancellable& operator=(Cancellable&& other) noexcept {
        if (this != &other) {
            cancel();
            entry_ = std::move(other.entry_);
        }
        return *this;
    }
    Cancellable(const Cancellable&) = delete;
    Cancellable& operator=(const Cancellable&) = delete;

    void cancel() {
        if (entry_) {
            entry_->cancelled = true;
            entry_->fn = nullptr;
            entry_.reset();
        }
    }
    // Lets the work run even after this handle is gone.
    void detach() { entry_.reset(); }
    // True while the work is scheduled and neither run nor cancelled.
    bool pending() const { return entry_ && !entry_->cancelled && entry_->fn; }

private:
    std::shared_ptr<detail::TimerEntry> entry_;
};

class SleepAwaiter;

// All time and all deferred work of the app go through one Scheduler on the main thread. Only
// post() may be called from another thread: it is how a worker hands its result back.
class Scheduler {
public:
    virtual ~Scheduler() = default;

    // Steady clock, for durations.
    virtual SteadyTime now() const = 0;
    // System clock, for dates stored or shown.
    virtual WallTime wallNow() const = 0;
    // The local hour of the day (0-23).
    virtual int localHour() const = 0;

    // Runs fn on a later pass of the main loop, after work posted before it. Safe from any thread.
    virtual void post(std::function<void()> fn) = 0;
    // Runs fn once `d` has passed, never earlier.
    virtual Cancellable after(Duration d, std::function<void()> fn) = 0;

    // `co_await sched.sleep(d, token)`: resumes on a later pass once `d` has passed, or early when
    // the token is cancelled. Yields true when the full time passed, false when ended early;
    // an early end is not an error.
    SleepAwaiter sleep(Duration d, CancelToken token = {});
};

class SleepAwaiter {
public:
    SleepAwaiter(Scheduler& s, Duration d, CancelToken t)
        : sched_(s), duration_(d), token_(std::move(t)) {}

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h);
    bool await_resume() const noexcept;

private:
    struct State;
    Scheduler& sched_;
    Duration duration_;
    CancelToken token_;
    std::shared_ptr<State> state_;
};

} // namespace velmo::runtime
