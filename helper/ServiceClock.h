#pragma once

#include <chrono>
#include <thread>

namespace velmo::helper {

// The time the service paces machine-wide operations by. The daemon uses the steady clock; tests
// use one that moves only when they (or a pause) move it, so no test waits for a window to pass.
class ServiceClock {
public:
    using Clock = std::chrono::steady_clock;

    virtual ~ServiceClock() = default;
    virtual Clock::time_point now() const = 0;
    // Returns at `when` or later.
    virtual void sleepUntil(Clock::time_point when) = 0;
};

class SteadyServiceClock final : public ServiceClock {
public:
    Clock::time_point now() const override { return Clock::now(); }
    void sleepUntil(Clock::time_point when) override { std::this_thread::sleep_until(when); }
};

// The one steady clock, for services built without a clock of their own.
inline ServiceClock& steadyServiceClock() {
    static SteadyServiceClock clock;
    return clock;
}

} // namespace velmo::helper
