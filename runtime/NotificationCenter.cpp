#include "runtime/NotificationCenter.h"

#include <algorithm>

namespace velmo::runtime {

void NotificationCenter::post(const std::string& name, std::any payload) {
    auto it = observers_.find(name);
    if (it == observers_.end()) {
        return;
    }
    auto& list = it->second;
    list.erase(std::remove_if(list.begin(), list.end(), [](const auto& e) { return !*e->alive; }),
               list.end());
    auto shared = std::make_shared<const std::any>(std::move(payload));
    for (const auto& entry : list) {
        std::weak_ptr<Entry> weak = entry;
        sched_->post([weak, shared] {
            if (auto e = weak.lock(); e && *e->alive) {
                e->fn(*shared);
            }
        });
    }
}

Subscription NotificationCenter::observe(const std::string& name,
                                         std::function<void(const std::any&)> fn) {
    auto entry = std::make_shared<Entry>();
    entry->alive = std::make_shared<bool>(true);
    entry->fn = std::move(fn);
    auto& list = observers_[name];
    list.erase(std::remove_if(list.begin(), list.end(), [](const auto& e) { return !*e->alive; }),
               list.end());
    list.push_back(entry);
    return Subscription(entry->alive);
}

} // namespace velmo::runtime
