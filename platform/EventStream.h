#pragma once

#include "runtime/Scheduler.h"
#include "runtime/Subscription.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace velmo::platform {

// A stream of events with RAII subscriptions. Each event reaches the observers alive when it was
// emitted, on a later pass of the main loop, in emission order.
template <class T> class EventStream {
public:
    explicit EventStream(runtime::Scheduler& scheduler) : sched_(&scheduler) {}
    EventStream(const EventStream&) = delete;
    EventStream& operator=(const EventStream&) = delete;

    runtime::Subscription observe(std::function<void(const T&)> fn) {
        auto entry = std::make_shared<Entry>();
        entry->alive = std::make_shared<bool>(true);
        entry->fn = std::move(fn);
        entries_.push_back(entry);
        return runtime::Subscription(entry->alive);
    }

    void publish(const T& event) {
        entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                      [](const auto& e) { return !*e->alive; }),
                       entries_.end());
        for (const auto& entry : entries_) {
            std::weak_ptr<Entry> weak = entry;
            sched_->post([weak, event] {
                if (auto e = weak.lock(); e && *e->alive) {
                    e->fn(event);
                }
            });
        }
    }

private:
    struct Entry {
        std::shared_ptr<bool> alive;
        std::function<void(const T&)> fn;
    };
    runtime::Scheduler* sched_;
    std::vector<std::shared_ptr<Entry>> entries_;
};

} // namespace velmo::platform
