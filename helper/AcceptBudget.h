#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <sys/types.h>

namespace velmo::helper {

// How many connections each uid may open: a burst, then one per `refill`. Spent before anything
// else is asked about a connection, so one user's flood costs the listener an accept and a close
// each, and its own connections stop being served while everyone else's still are. Root, which
// could stop the daemon anyway, is not counted. Used by the listener thread alone.
class AcceptBudget {
public:
    using Clock = std::chrono::steady_clock;

    AcceptBudget(std::size_t burst, std::chrono::milliseconds refill);

    bool take(uid_t uid, Clock::time_point now);

private:
    struct Bucket {
        std::size_t tokens = 0;
        Clock::time_point filledAt{};
    };
    void refill(Bucket& bucket, Clock::time_point now) const;
    void forgetFullBuckets(Clock::time_point now);

    std::size_t burst_;
    std::chrono::milliseconds refill_;
    std::map<uid_t, Bucket> buckets_;
};

} // namespace velmo::helper
