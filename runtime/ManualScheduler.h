#pragma once

#include "runtime/Scheduler.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <utility>

namespace velmo::runtime {

// Virtual time for tests. Nothing runs until advance() or runPending(); then due work runs in
// deadline order (posting order for equal deadlines) and both clocks move with it. Like the real
// one, it takes post() from any thread; what a worker posts runs on the next advance.
class ManualScheduler final : public Scheduler {
public:
    ManualScheduler();
    // Runs work that is already due, so coroutines whose owners went away can finish.
    ~ManualScheduler() override;

    SteadyTime now() const override { return now_; }
    WallTime wallNow() const override { return wall_; }
    int localHour() const override { return hour_; }
    void post(std::function<void()> fn) override;
    Cancellable after(Duration d, std::function<void()> fn) override;

    // Moves time forward by d, running everything that falls due on the way.
    void advance(Duration d);
    // Runs everything due now, including work that it posts.
    void runPending() { advance(Duration::zero()); }
    // A main loop held up by blocking work: both clocks move by d and nothing runs, so work that
    // fell due meanwhile runs late, at the next advance. May be called from running work.
    void stall(Duration d);

    void setWallNow(WallTime t) { wall_ = t; }
    void setLocalHour(int h) { hour_ = h; }
    // Scheduled work that has been neither run nor cancelled.
    std::size_t pendingCount() const;

private:
    using Key = std::pair<SteadyTime, std::uint64_t>;
    std::shared_ptr<detail::TimerEntry> add(Duration d, std::function<void()> fn);

    // Guards the queue and the steady clock against posts from other threads; work runs unlocked.
    mutable std::mutex mutex_;
    std::map<Key, std::shared_ptr<detail::TimerEntry>> queue_;
    std::uint64_t seq_ = 0;
    SteadyTime now_;
    WallTime wall_;
    int hour_ = 12;
};

} // namespace velmo::runtime
