#pragma once

#include <memory>
#include <vector>

namespace velmo::runtime {

// RAII handle of a subscription: while it lives, deliveries reach the subscriber; once it is
// destroyed (with its owner), nothing more is delivered, not even deliveries already posted.
class [[nodiscard]] Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::shared_ptr<bool> alive) : alive_(std::move(alive)) {}
    ~Subscription() { reset(); }
    Subscription(Subscription&&) noexcept = default;
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            reset();
            alive_ = std::move(other.alive_);
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;

    void reset() {
        if (alive_) {
            *alive_ = false;
            alive_.reset();
        }
    }
    bool active() const { return alive_ && *alive_; }

private:
    std::shared_ptr<bool> alive_;
};

// The set of subscription handles an owner keeps.
class SubscriptionBag {
public:
    void add(Subscription s) { subs_.push_back(std::move(s)); }
    SubscriptionBag& operator+=(Subscription s) {
        add(std::move(s));
        return *this;
    }
    void clear() { subs_.clear(); }
    std::size_t size() const { return subs_.size(); }

private:
    std::vector<Subscription> subs_;
};

} // namespace velmo::runtime
