#include "runtime/Scheduler.h"

namespace velmo::runtime {

struct SleepAwaiter::State {
    std::coroutine_handle<> handle;
    Cancellable timer;
    CancelToken token;
    std::uint64_t cancelCallback = 0;
    bool resumed = false;
    bool completed = false;
};

SleepAwaiter Scheduler::sleep(Duration d, CancelToken token) {
    return SleepAwaiter(*this, d, std::move(token));
}

void SleepAwaiter::await_suspend(std::coroutine_handle<> h) {
    state_ = std::make_shared<State>();
    state_->handle = h;
    state_->token = token_;
    std::weak_ptr<State> weak = state_;
    Scheduler* sched = &sched_;

    auto resumeOnce = [weak](bool completed) {
        auto s = weak.lock();
        if (!s || s->resumed) {
            return;
        }
        s->resumed = true;
        s->completed = completed;
        s->token.removeCallback(s->cancelCallback);
        s->timer.cancel();
        s->handle.resume();
    };

    state_->timer = sched_.after(duration_, [resumeOnce] { resumeOnce(true); });
    // Cancellation may come from inside a destructor: resume on a later pass, never inline.
    state_->cancelCallback =
        token_.onCancel([sched, resumeOnce] { sched->post([resumeOnce] { resumeOnce(false); }); });
}

bool SleepAwaiter::await_resume() const noexcept {
    return state_ && state_->completed;
}

} // namespace velmo::runtime
