#pragma once

#include "runtime/Worker.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace velmo::runtime {

// The worker of the app: a thread of low priority, with an alternate signal stack so that a crash
// in a job (a stack overflow too) leaves a report, started on the first post and asleep while
// there is nothing to do. The only place outside the daemon where Velmo starts a thread.
class SerialQueue final : public Worker {
public:
    SerialQueue() = default;
    ~SerialQueue() override; // runs what is queued, then stops the worker
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void post(std::function<void()> job) override;
    void drain() override;

private:
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> jobs_;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread worker_;
};

} // namespace velmo::runtime
