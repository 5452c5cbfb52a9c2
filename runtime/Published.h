#pragma once

#include "runtime/Scheduler.h"
#include "runtime/Subscription.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace velmo::runtime {

// A value that announces every assignment. Subscribers get the current value on subscribe and
// every value assigned afterwards, each on a later pass of the main loop (never inside set()),
// in assignment order. set() notifies even when the value is unchanged.
template <class T> class Published {
public:
    using Callback = std::function<void(const T&)>;

    Published(Scheduler& scheduler, T initial) : sched_(&scheduler), value_(std::move(initial)) {}
    Published(const Published&) = delete;
    Published& operator=(const Published&) = delete;

    const T& get() const { return value_; }
    operator const T&() const { return value_; } // NOLINT(google-explicit-constructor)

    void set(T v) {
        value_ = std::move(v);
        prune();
        for (const auto& sub : subscribers_) {
            deliver(sub, value_);
        }
    }

    Subscription subscribe(Callback fn) {
        prune();
        auto sub = std::make_shared<Entry>();
        sub->alive = std::make_shared<bool>(true);
        sub->fn = std::move(fn);
        subscribers_.push_back(sub);
        deliver(sub, value_);
        return Subscription(sub->alive);
    }

    std::size_t subscriberCount() const {
        return static_cast<std::size_t>(std::count_if(subscribers_.begin(), subscribers_.end(),
                                                      [](const auto& s) { return *s->alive; }));
    }

private:
    struct Entry {
        std::shared_ptr<bool> alive;
        Callback fn;
    };

    void deliver(const std::shared_ptr<Entry>& sub, const T& v) {
        std::weak_ptr<Entry> weak = sub;
        sched_->post([weak, v] {
            if (auto s = weak.lock(); s && *s->alive) {
                s->fn(v);
            }
        });
    }

    void prune() {
        subscribers_.erase(std::remove_if(subscribers_.begin(), subscribers_.end(),
                                          [](const auto& s) { return !*s->alive; }),
                           subscribers_.end());
    }

    Scheduler* sched_;
    T value_;
    std::vector<std::shared_ptr<Entry>> subscribers_;
};

} // namespace velmo::runtime
