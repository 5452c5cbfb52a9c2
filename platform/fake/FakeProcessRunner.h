#pragma once

#include "platform/ProcessRunner.h"
#include <coroutine>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velmo::platform {

// Records each run; a run stays pending until the test finishes it, so tests control exactly when
// a program "exits".
class FakeProcessRunner final : public ProcessRunner {
public:
    struct Run {
        std::string program;
        std::vector<std::string> arguments;
    };

    // Runs still pending end as programs that never started, so no coroutine is left waiting.
    ~FakeProcessRunner() override {
        while (!pending_.empty()) {
            finishNext({false, -1, {}});
        }
    }

    runtime::Task<ProcessResult> run(std::string program,
                                     std::vector<std::string> arguments) override {
        runs.push_back({program, arguments});
        auto slot = std::make_shared<Slot>();
        pending_.push_back(slot);
        Wait wait{slot}; // a named awaiter: g++ 12 mishandles braced temporaries in co_await
        co_await wait;
        co_return slot->result;
    }

    // Ends the oldest pending run with `result`.
    void finishNext(ProcessResult result = {true, 0, {}}) {
        if (pending_.empty()) {
            return;
        }
        auto slot = pending_.front();
        pending_.pop_front();
        slot->result = std::move(result);
        slot->done = true;
        if (slot->waiter) {
            slot->waiter.resume();
        }
    }
    std::size_t pendingCount() const { return pending_.size(); }

    std::vector<Run> runs;

private:
    struct Slot {
        ProcessResult result;
        bool done = false;
        std::coroutine_handle<> waiter;
    };
    struct Wait {
        std::shared_ptr<Slot> slot;
        bool await_ready() const noexcept { return slot->done; }
        void await_suspend(std::coroutine_handle<> h) noexcept { slot->waiter = h; }
        void await_resume() const noexcept {}
    };
    std::deque<std::shared_ptr<Slot>> pending_;
};

} // namespace velmo::platform
