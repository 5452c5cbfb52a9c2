#include "helper/LogLimiter.h"

#include <utility>

namespace velmo::helper {

LogLimiter::LogLimiter(std::size_t perWindow, std::chrono::milliseconds window,
                       std::string heldBack)
    : perWindow_(perWindow), window_(window), heldBack_(std::move(heldBack)) {}

void LogLimiter::takeCount(std::vector<std::string>& lines) {
    if (suppressed_ > 0) {
        lines.push_back("suppressed " + std::to_string(suppressed_) + " " + heldBack_);
        suppressed_ = 0;
    }
}

std::vector<std::string> LogLimiter::admit(std::string line, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    std::vector<std::string> lines;
    if (!started_ || now - windowStart_ >= window_) {
        started_ = true;
        windowStart_ = now;
        inWindow_ = 0;
        takeCount(lines);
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

std::vector<std::string> LogLimiter::flush() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> lines;
    takeCount(lines);
    return lines;
}

PerUidLogLimiter::PerUidLogLimiter(std::size_t perWindow, std::chrono::milliseconds window,
                                   HeldBack heldBack)
    : perWindow_(perWindow), window_(window), heldBack_(std::move(heldBack)) {}

LogLimiter& PerUidLogLimiter::forUid(uid_t uid) {
    std::lock_guard lock(mutex_);
    if (const auto it = limiters_.find(uid); it != limiters_.end()) {
        return it->second;
    }
    return limiters_
        .try_emplace(uid, perWindow_, window_, heldBack_ ? heldBack_(uid) : "similar lines")
        .first->second;
}

std::vector<std::string> PerUidLogLimiter::flush() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> lines;
    for (auto& [uid, limiter] : limiters_) {
        for (auto& line : limiter.flush()) {
            lines.push_back(std::move(line));
        }
    }
    return lines;
}

} // namespace velmo::helper
