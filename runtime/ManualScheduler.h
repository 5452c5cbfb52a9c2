#pragma once

#include "runtime/Scheduler.h"

#include <cstdint>
#include <map>
#include <utility>

namespace velmo::runtime {

// Virtual time for tests. Nothing runs until advance() or runPending(); then due work runs in
// deadline order (posting order for equal deadlines) and both clocks move with it.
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

    void setWallNow(WallTime t) { wall_ = t; }
    void setLocalHour(int h) { hour_ = h; }
    // Scheduled work that has been neither run nor cancelled.
    std::size_t pendingCount() const;

private:
    using Key = std::pair<SteadyTime, std::uint64_t>;
    std::map<Key, std::shared_ptr<detail::TimerEntry>> queue_;
    std::uint64_t seq_ = 0;
    SteadyTime now_;
    WallTime wall_;
    int hour_ = 12;
};

} // namespace velmo::runtime
