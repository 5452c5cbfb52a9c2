#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace velmo::runtime {

// Runs posted jobs one at a time, in order, on a worker thread of low priority that is started on
// the first post and sleeps while there is nothing to do. Jobs must not throw.
class SerialQueue {
public:
    SerialQueue() = default;
    ~SerialQueue(); // runs what is queued, then stops the worker
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    // Never waits for queued work.
    void post(std::function<void()> job);
    // Waits until every job posted before the call has run.
    void drain();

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
