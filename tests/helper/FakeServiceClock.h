#pragma once

#include "helper/ServiceClock.h"

#include <mutex>
#include <vector>

namespace velmo::helper::test {

// A clock that moves only when told to, or when the service pauses on it: a pause jumps to its
// end at once and is recorded.
class FakeServiceClock final : public ServiceClock {
public:
    Clock::time_point now() const override {
        std::lock_guard lock(mutex_);
        return now_;
    }
    void sleepUntil(Clock::time_point when) override {
        std::lock_guard lock(mutex_);
        pauses_.push_back(when - now_);
        now_ = std::max(now_, when);
    }
    void advance(Clock::duration by) {
        std::lock_guard lock(mutex_);
        now_ += by;
    }
    std::vector<Clock::duration> pauses() const {
        std::lock_guard lock(mutex_);
        return pauses_;
    }

private:
    mutable std::mutex mutex_;
    Clock::time_point now_{std::chrono::hours(1000)};
    std::vector<Clock::duration> pauses_;
};

} // namespace velmo::helper::test
