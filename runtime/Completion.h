#pragma once

#include "runtime/Scheduler.h"

#include <coroutine>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace velmo::runtime {

namespace detail {

template <class T> struct CompletionState {
    Scheduler* sched = nullptr;
    std::optional<T> value;
    std::vector<std::coroutine_handle<>> waiters;

    // Each waiter goes on in a pass of its own, never inside the call that ended the wait, so the
    // code that completes (or drops) a completion finishes what it was doing first. The posted
    // work keeps the state alive until the waiter has read it.
    static void resumeLater(const std::shared_ptr<CompletionState>& state) {
        for (auto h : std::exchange(state->waiters, {})) {
            state->sched->post([state, h] { h.resume(); });
        }
    }
};

// What the copies of one Completion share. When the last copy goes, the coroutines still
// waiting are let go with no value.
template <class T> struct CompletionLink {
    std::shared_ptr<CompletionState<T>> state;

    ~CompletionLink() {
        if (state && !state->value) {
            CompletionState<T>::resumeLater(state);
        }
    }
};

} // namespace detail

// A one-shot result that coroutines wait for: `std::optional<T> r = co_await completion;`.
//
// Copies share one result. Any copy completes it, once (later values are ignored), and any number
// of coroutines may wait. A waiter goes on in a later pass of the scheduler, never inside
// complete(); one that comes after completion goes on at once.
//
// Its owner going first never leaves anything dangling: when the last copy is destroyed
// uncompleted, every waiter goes on (in a later pass) with std::nullopt, and the shared result
// lives until the last of them has read it. A coroutine that keeps a copy of its own is therefore
// let go only by complete(): its owner must complete it, also from the owner's destructor.
//
// Main thread only, like all scheduler work; Scheduler::post is the one way back from another
// thread: a worker hands its copy and its result to post() and complete() runs there. A
// moved-from Completion may only be destroyed or assigned to.
//
// The awaiter holds only a plain pointer: g++ 12 may destroy an awaiter temporary twice, so it
// must have nothing to destroy. The state it points at stays alive through the Completion being
// awaited or, once it has gone, through the resumption posted for the waiter.
template <class T = std::monostate> class Completion {
public:
    explicit Completion(Scheduler& scheduler)
        : link_(std::make_shared<detail::CompletionLink<T>>()) {
        link_->state = std::make_shared<detail::CompletionState<T>>();
        link_->state->sched = &scheduler;
    }

    void complete(T value = T{}) const {
        auto& state = link_->state;
        if (state->value) {
            return;
        }
        state->value.emplace(std::move(value));
        detail::CompletionState<T>::resumeLater(state);
    }
    bool completed() const { return link_->state->value.has_value(); }

    struct Awaiter {
        detail::CompletionState<T>* state;
        bool await_ready() const noexcept { return state->value.has_value(); }
        void await_suspend(std::coroutine_handle<> h) { state->waiters.push_back(h); }
        std::optional<T> await_resume() const { return state->value; }
    };
    static_assert(std::is_trivially_destructible_v<Awaiter>);
    Awaiter operator co_await() const noexcept { return Awaiter{link_->state.get()}; }

private:
    std::shared_ptr<detail::CompletionLink<T>> link_;
};

} // namespace velmo::runtime
