#include "runtime/CancelToken.h"

#include <algorithm>

namespace velmo::runtime {

std::uint64_t CancelToken::onCancel(std::function<void()> fn) const {
    if (!state_) {
        return 0;
    }
    if (state_->cancelled) {
        fn();
        return 0;
    }
    const auto id = state_->nextId++;
    state_->callbacks.emplace_back(id, std::move(fn));
    return id;
}

void CancelToken::removeCallback(std::uint64_t id) const {
    if (!state_ || id == 0) {
        return;
    }
    auto& cbs = state_->callbacks;
    cbs.erase(std::remove_if(cbs.begin(), cbs.end(), [id](const auto& e) { return e.first == id; }),
              cbs.end());
}

void CancelSource::cancel() {
    if (!state_ || state_->cancelled) {
        return;
    }
    state_->cancelled = true;
    // Callbacks may drop the last other reference to the state; keep it alive while they run.
    auto keep = state_;
    auto callbacks = std::move(keep->callbacks);
    keep->callbacks.clear();
    for (auto& [id, fn] : callbacks) {
        fn();
    }
}

} // namespace velmo::runtime
