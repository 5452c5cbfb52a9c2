#include "helper/AcceptBudget.h"

namespace velmo::helper {
namespace {

// Users with a full budget need no entry; the map is pruned past this size.
constexpr std::size_t kPruneAbove = 64;

} // namespace

AcceptBudget::AcceptBudget(std::size_t burst, std::chrono::milliseconds refill)
    : burst_(burst), refill_(refill.count() > 0 ? refill : std::chrono::milliseconds(1)) {}

void AcceptBudget::refill(Bucket& bucket, Clock::time_point now) const {
    if (now <= bucket.filledAt) {
        return;
    }
    const auto earned = static_cast<std::size_t>((now - bucket.filledAt) / refill_);
    if (earned == 0) {
        return;
    }
    if (bucket.tokens + earned >= burst_) {
        bucket.tokens = burst_;
        bucket.filledAt = now;
    } else {
        bucket.tokens += earned;
        bucket.filledAt += refill_ * static_cast<long>(earned);
    }
}

void AcceptBudget::forgetFullBuckets(Clock::time_point now) {
    for (auto it = buckets_.begin(); it != buckets_.end();) {
        refill(it->second, now);
        it = it->second.tokens >= burst_ ? buckets_.erase(it) : std::next(it);
    }
}

bool AcceptBudget::take(uid_t uid, Clock::time_point now) {
    if (uid == 0) {
        return true;
    }
    if (buckets_.size() > kPruneAbove) {
        forgetFullBuckets(now);
    }
    auto [it, fresh] = buckets_.try_emplace(uid, Bucket{burst_, now});
    Bucket& bucket = it->second;
    if (!fresh) {
        refill(bucket, now);
    }
    if (bucket.tokens == 0) {
        return false;
    }
    --bucket.tokens;
    return true;
}

} // namespace velmo::helper
