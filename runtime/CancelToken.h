#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace velmo::runtime {

namespace detail {
struct CancelState {
    bool cancelled = false;
    std::uint64_t nextId = 1;
    std::vector<std::pair<std::uint64_t, std::function<void()>>> callbacks;
};
} // namespace detail

// A read-only view of a cancellation. Copies share the state; a default token is never cancelled.
class CancelToken {
public:
    CancelToken() = default;

    bool cancelled() const { return state_ && state_->cancelled; }
    explicit operator bool() const { return !cancelled(); }

    // Runs `fn` once when the source is cancelled (at once if it already is). Returns an id for
    // removeCallback; 0 when nothing was registered.
    std::uint64_t onCancel(std::function<void()> fn) const;
    void removeCallback(std::uint64_t id) const;

private:
    friend class CancelSource;
    explicit CancelToken(std::shared_ptr<detail::CancelState> s) : state_(std::move(s)) {}
    std::shared_ptr<detail::CancelState> state_;
};

// Owns a cancellation. Move-only; cancels when destroyed, so an object that keeps one as a
// member (its lifetime token) cancels every coroutine it started when it goes away.
class CancelSource {
public:
    CancelSource() : state_(std::make_shared<detail::CancelState>()) {}
    ~CancelSource() { cancel(); }
    CancelSource(CancelSource&&) noexcept = default;
    CancelSource& operator=(CancelSource&& other) noexcept {
        if (this != &other) {
            cancel();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    CancelSource(const CancelSource&) = delete;
    CancelSource& operator=(const CancelSource&) = delete;

    void cancel();
    bool cancelled() const { return state_ && state_->cancelled; }
    CancelToken token() const { return CancelToken(state_); }

private:
    std::shared_ptr<detail::CancelState> state_;
};

// The name an object uses for the source that lives exactly as long as it does.
using Lifetime = CancelSource;

} // namespace velmo::runtime
