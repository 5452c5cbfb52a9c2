#include "runtime/ManualScheduler.h"

namespace velmo::runtime {

ManualScheduler::ManualScheduler()
    : now_(SteadyTime{} + std::chrono::hours(1000)),
      wall_(WallTime{} + std::chrono::seconds(1'800'000'000)) {}

ManualScheduler::~ManualScheduler() {
    runPending();
    // Work not yet due never runs. Dropping it may post (a completion let go by its last owner
    // resumes its waiters), and that runs like any due work.
    for (;;) {
        decltype(queue_) rest;
        {
            std::lock_guard lock(mutex_);
            rest.swap(queue_);
        }
        if (rest.empty()) {
            break;
        }
        rest.clear();
        runPending();
    }
}

std::shared_ptr<detail::TimerEntry> ManualScheduler::add(Duration d, std::function<void()> fn) {
    auto e = std::make_shared<detail::TimerEntry>();
    e->fn = std::move(fn);
    if (d < Duration::zero()) {
        d = Duration::zero();
    }
    std::lock_guard lock(mutex_);
    queue_.emplace(Key{now_ + d, seq_++}, e);
    return e;
}

void ManualScheduler::post(std::function<void()> fn) {
    add(Duration::zero(), std::move(fn));
}

Cancellable ManualScheduler::after(Duration d, std::function<void()> fn) {
    return Cancellable(add(d, std::move(fn)));
}

void ManualScheduler::advance(Duration d) {
    std::unique_lock lock(mutex_);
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
        entry.reset();
        lock.unlock();
        fn();
        // Destroying the work may post more: never with the lock held.
        fn = nullptr;
        lock.lock();
    }
    if (target > now_) {
        wall_ += std::chrono::duration_cast<WallTime::duration>(target - now_);
        now_ = target;
    }
}

void ManualScheduler::stall(Duration d) {
    if (d <= Duration::zero()) {
        return;
    }
    std::lock_guard lock(mutex_);
    now_ += d;
    wall_ += std::chrono::duration_cast<WallTime::duration>(d);
}

std::size_t ManualScheduler::pendingCount() const {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    for (const auto& [key, e] : queue_) {
        if (!e->cancelled && e->fn) {
            ++n;
        }
    }
    return n;
}

} // namespace velmo::runtime
