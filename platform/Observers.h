#pragma once

#include "runtime/Subscription.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace velmo::platform {

// Observers told at once, on the caller's pass, in the order they subscribed: for news that must
// act before the loop runs on (EventStream delivers on a later pass). One that unsubscribes
// during a delivery, itself or another, hears nothing more; one that subscribes during it hears
// the next.
template <class T> class Observers {
public:
    runtime::Subscription add(std::function<void(const T&)> fn) {
        auto entry = std::make_shared<Entry>();
        entry->alive = std::make_shared<bool>(true);
        entry->fn = std::move(fn);
        entries_.push_back(entry);
        return runtime::Subscription(entry->alive);
    }

    void notify(const T& value) {
        prune();
        const auto now = entries_;
        for (const auto& entry : now) {
            if (*entry->alive) {
                entry->fn(value);
            }
        }
    }

    bool any() {
        prune();
        return !entries_.empty();
    }

private:
    struct Entry {
        std::shared_ptr<bool> alive;
        std::function<void(const T&)> fn;
    };

    void prune() {
        entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                      [](const auto& e) { return !*e->alive; }),
                       entries_.end());
    }

    std::vector<std::shared_ptr<Entry>> entries_;
};

} // namespace velmo::platform
