#include "runtime/ManualScheduler.h"

namespace velmo::runtime {

ManualScheduler::ManualScheduler()
    : now_(SteadyTime{} + std::chrono::hours(1000)),
      wall_(WallTime{} + std::chrono::seconds(1'800'000'000)) {}

ManualScheduler::~ManualScheduler() {
    runPending();
}

void ManualScheduler::post(std::function<void()> fn) {
    auto e = std::make_shared<detail::TimerEntry>();
    e->fn = std::move(fn);
    queue_.emplace(Key{now_, seq_++}, std::move(e));
}

Cancellable ManualScheduler::after(Duration d, std::function<void()> fn) {
    auto e = std::make_shared<detail::TimerEntry>();
    e->fn = std::move(fn);
    if (d < Duration::zero()) {
        d = Duration::zero();
    }
    queue_.emplace(Key{now_ + d, seq_++}, e);
    return Cancellable(e);
}

void ManualScheduler::advance(Duration d) {
    const SteadyTime target = now_ + d;
    while (!queue_.empty()) {
        auto it = queue_.begin();
        if (it->first.first > target) {
            break;
        }
        const SteadyTime due = it->first.first;
        auto entry = std::move(it->second);
        queue_.erase(it);
        if (due > now_) {
            wall_ += std::chrono::duration_cast<WallTime::duration>(due - now_);
            now_ = due;
        }
        if (entry->cancelled || !entry->fn) {
            continue;
        }
        auto fn = std::move(entry->fn);
        entry->fn = nullptr;
        fn();
    }
    if (target > now_) {
        wall_ += std::chrono::duration_cast<WallTime::duration>(target - now_);
        now_ = target;
    }
}

std::size_t ManualScheduler::pendingCount() const {
    std::size_t n = 0;
    for (const auto& [key, e] : queue_) {
        if (!e->cancelled && e->fn) {
            ++n;
        }
    }
    return n;
}

} // namespace velmo::runtime
