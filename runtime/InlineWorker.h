#pragma once

#include "runtime/Worker.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <utility>

namespace velmo::runtime {

// A worker for tests: jobs wait until drain() runs them on the calling thread, so a test decides
// exactly when background work happens, and a worker that is never drained stands for one that
// is stuck. Jobs still queued when it is destroyed never run.
class InlineWorker final : public Worker {
public:
    void post(std::function<void()> job) override { jobs_.push_back(std::move(job)); }
    // Also runs the jobs that the drained ones post.
    void drain() override {
        while (!jobs_.empty()) {
            auto job = std::move(jobs_.front());
            jobs_.pop_front();
            job();
        }
    }
    std::size_t pendingCount() const { return jobs_.size(); }

private:
    std::deque<std::function<void()>> jobs_;
};

} // namespace velmo::runtime
