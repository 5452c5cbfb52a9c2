#pragma once

#include <functional>

namespace velmo::runtime {

// Runs background jobs one at a time, in the order posted, off the main thread. Each kind of
// background work owns a worker of its own, so a slow job never holds up another kind's. A job
// hands its result back to the main loop through Scheduler::post. Jobs must not throw.
class Worker {
public:
    virtual ~Worker() = default;

    // Never waits for queued work.
    virtual void post(std::function<void()> job) = 0;
    // Waits until every job posted before the call has run.
    virtual void drain() = 0;
};

} // namespace velmo::runtime
