#pragma once

#include "helper/ToolRunner.h"
#include "protocol/HelperReply.h"

#include <algorithm>
#include <chrono>

namespace velmo::helper {

// The tools of one request share the request's time: each gets at most what is left of it, and
// none starts once it is spent. A request that runs several tools (a flush of two caches, a move
// of a unit) so still ends in bounded time, and a stop always fits inside systemd's limit.
class RequestBudget final : public ToolRunner {
public:
    using Clock = std::chrono::steady_clock;

    RequestBudget(ToolRunner& runner, std::chrono::milliseconds limit)
        : runner_(runner), deadline_(Clock::now() + limit) {}

    CommandResult run(const std::string& path, const std::vector<std::string>& arguments,
                      std::chrono::milliseconds timeout) override {
        const auto left = std::chrono::floor<std::chrono::milliseconds>(deadline_ - Clock::now());
        if (left.count() <= 0) {
            return {protocol::kCodeTimedOut, "", "not run: the request's time limit was reached"};
        }
        return runner_.run(path, arguments, std::min(timeout, left));
    }

private:
    ToolRunner& runner_;
    Clock::time_point deadline_;
};

} // namespace velmo::helper
