#pragma once

#include "runtime/Log.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <vector>

namespace velmo::helper {

// Keeps a flood of lines that others can cause (refused connections, a client's requests, a
// member's changes) out of the journal: at most `perWindow` lines per window; the rest are
// counted, and the count ("suppressed 12 similar lines", `heldBack` naming what they were) goes
// out with the first line allowed after them, or when flushed. Safe from any thread.
class LogLimiter final : public runtime::LogGate {
public:
    using Clock = std::chrono::steady_clock;

    explicit LogLimiter(std::size_t perWindow = 5,
                        std::chrono::milliseconds window = std::chrono::seconds(1),
                        std::string heldBack = "similar lines");

    // The lines to log for `line` at `now`: none while over the limit.
    std::vector<std::string> admit(std::string line, Clock::time_point now);
    // The same, now.
    std::vector<std::string> admit(std::string line) override;
    // The count of the lines held back since the last one went out, if any were.
    std::vector<std::string> flush();

private:
    // Adds the count of the lines held back, if any were, and starts it again; under mutex_.
    void takeCount(std::vector<std::string>& lines);

    std::size_t perWindow_;
    std::chrono::milliseconds window_;
    std::string heldBack_;
    std::mutex mutex_;
    Clock::time_point windowStart_{};
    bool started_ = false;
    std::size_t inWindow_ = 0;
    std::size_t suppressed_ = 0;
};

// A LogLimiter of its own for each uid, so that one user's flood of lines never uses up
// another's: a member who pings in a loop hides nothing of what another member's connections do.
// Only users who passed the group check get one, so there are few, and each is kept for good (a
// connection's thread holds on to its user's). Safe from any thread.
class PerUidLogLimiter {
public:
    // What each user's held-back lines are called in their count; "similar lines" without it.
    using HeldBack = std::function<std::string(uid_t)>;

    PerUidLogLimiter(std::size_t perWindow, std::chrono::milliseconds window,
                     HeldBack heldBack = {});

    LogLimiter& forUid(uid_t uid);
    // Every user's count of lines held back since their last line went out.
    std::vector<std::string> flush();

private:
    std::size_t perWindow_;
    std::chrono::milliseconds window_;
    HeldBack heldBack_;
    std::mutex mutex_;
    std::map<uid_t, LogLimiter> limiters_;
};

} // namespace velmo::helper
