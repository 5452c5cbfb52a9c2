#pragma once

#include "platform/ProcessRunner.h"
#include "runtime/Completion.h"

#include <deque>
#include <string>
#include <vector>

namespace velmo::platform {

// Records each run; a run stays pending until the test finishes it, so tests control exactly when
// a program "exits". Like a real program's end, the result reaches its waiter on a later pass of
// the scheduler.
class FakeProcessRunner final : public ProcessRunner {
public:
    explicit FakeProcessRunner(runtime::Scheduler& scheduler) : sched_(&scheduler) {}

    struct Run {
        std::string program;
        std::vector<std::string> arguments;
    };

    runtime::Task<ProcessResult> run(std::string program,
                                     std::vector<std::string> arguments) override {
        runs.push_back({program, arguments});
        pending_.emplace_back(*sched_);
        // Only the fake holds the completion: when it goes with runs still pending, they end as
        // programs that never started, so no coroutine is left waiting.
        const auto result = co_await pending_.back();
        co_return result.value_or(ProcessResult{false, -1, {}});
    }

    // Ends the oldest pending run with `result`.
    void finishNext(ProcessResult result = {true, 0, {}}) {
        if (pending_.empty()) {
            return;
        }
        pending_.front().complete(std::move(result));
        pending_.pop_front();
    }
    std::size_t pendingCount() const { return pending_.size(); }

    std::vector<Run> runs;

private:
    runtime::Scheduler* sched_;
    std::deque<runtime::Completion<ProcessResult>> pending_;
};

} // namespace velmo::platform
