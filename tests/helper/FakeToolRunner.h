/*
 * Stands in for the tool runner. Each run records the call and its timeout, then starts from the
 * result set for that path, or a default CommandResult. `respond` may replace that result, `onRun`
 * is called next, and any delay is slept last. The recorded timeout is never enforced. Shared
 * state sits under mutex_. Both hooks are copied under it and called outside it, so a hook may
 * call calls() or setResult() without deadlock.
 */
#pragma once

#include "helper/ToolRunner.h"

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace velmo::helper::test {

// Records every tool call and answers from `respond` when it has an answer, else from a table
// keyed by path; unknown tools succeed silently. `onRun` lets a test look at the file system at
// the moment a tool runs.
class FakeToolRunner final : public ToolRunner {
public:
    struct Call {
        std::string path;
        std::vector<std::string> arguments;
        // Defaulted equality lets tests compare whole call lists with EXPECT_EQ.
        bool operator==(const Call&) const = default;
    };

    CommandResult run(const std::string& path, const std::vector<std::string>& arguments,
                      std::chrono::milliseconds timeout) override {
        std::function<void(const Call&)> hook;
        std::function<std::optional<CommandResult>(const Call&)> answer;
        CommandResult result;
        std::chrono::milliseconds delay{0};
        {
            std::lock_guard lock(mutex_);
            calls_.push_back({path, arguments});
            lastTimeout_ = timeout;
            if (auto it = results_.find(path); it != results_.end()) {
                result = it->second;
            }
            delay = delay_;
            hook = onRun;
            answer = respond;
        }
        // respond runs before onRun. The delay comes after the result is already chosen, so it
        // only stretches the call's wall time.
        if (answer) {
            if (auto answered = answer({path, arguments})) {
                result = std::move(*answered);
            }
        }
        if (hook) {
            hook({path, arguments});
        }
        // The sleep is real time, even when the service under test uses a fake clock.
        if (delay.count() > 0) {
            std::this_thread::sleep_for(delay);
        }
        return result;
    }

    void setResult(const std::string& path, CommandResult result) {
        std::lock_guard lock(mutex_);
        results_[path] = std::move(result);
    }
    void setDelay(std::chrono::milliseconds delay) {
        std::lock_guard lock(mutex_);
        delay_ = delay;
    }
    std::vector<Call> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    std::chrono::milliseconds lastTimeout() const {
        std::lock_guard lock(mutex_);
        return lastTimeout_;
    }

    // Both hooks are plain fields, read under mutex_ in run(). Tests set them before the service
    // starts calling tools.
    std::function<void(const Call&)> onRun;
    std::function<std::optional<CommandResult>(const Call&)> respond;

private:
    mutable std::mutex mutex_;
    std::vector<Call> calls_;
    std::map<std::string, CommandResult> results_;
    // Applies to every later run; zero means no sleep.
    std::chrono::milliseconds delay_{0};
    std::chrono::milliseconds lastTimeout_{0};
};

} // namespace velmo::helper::test
