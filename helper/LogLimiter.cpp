#include "helper/LogLimiter.h"

#include <utility>

namespace velmo::helper {

LogLimiter::LogLimiter(std::size_t perWindow, std::chrono::milliseconds window)
    : perWindow_(perWindow), window_(window) {}

std::vector<std::string> LogLimiter::admit(std::string line, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    std::vector<std::string> lines;
    if (!started_ || now - windowStart_ >= window_) {
        started_ = true;
        windowStart_ = now;
        inWindow_ = 0;
        if (suppressed_ > 0) {
            lines.push_back("suppressed " + std::to_string(suppressed_) + " similar lines");
            suppressed_ = 0;
        }
    }
    if (inWindow_ < perWindow_) {
        ++inWindow_;
        lines.push_back(std::move(line));
    } else {
        ++suppressed_;
    }
    return lines;
}

std::vector<std::string> LogLimiter::admit(std::string line) {
    return admit(std::move(line), Clock::now());
}

PerUidLogLimiter::PerUidLogLimiter(std::size_t perWindow, std::chrono::milliseconds window)
    : perWindow_(perWindow), window_(window) {}

LogLimiter& PerUidLogLimiter::forUid(uid_t uid) {
    std::lock_guard lock(mutex_);
    return limiters_.try_emplace(uid, perWindow_, window_).first->second;
}

} // namespace velmo::helper
