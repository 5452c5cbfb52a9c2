#pragma once

#include "runtime/Scheduler.h"
#include "runtime/Subscription.h"

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace velmo::runtime {

// App-wide notifications by name. Observers run on a later pass of the main loop, never inside
// post(). A typed observer receives only payloads of exactly its type.
class NotificationCenter {
public:
    explicit NotificationCenter(Scheduler& scheduler) : sched_(&scheduler) {}
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    void post(const std::string& name, std::any payload = {});

    Subscription observe(const std::string& name, std::function<void(const std::any&)> fn);

    template <class T>
    Subscription observe(const std::string& name, std::function<void(const T&)> fn) {
        return observe(name, [fn = std::move(fn)](const std::any& payload) {
            if (const T* value = std::any_cast<T>(&payload)) {
                fn(*value);
            }
        });
    }

private:
    struct Entry {
        std::shared_ptr<bool> alive;
        std::function<void(const std::any&)> fn;
    };
    Scheduler* sched_;
    std::map<std::string, std::vector<std::shared_ptr<Entry>>> observers_;
};

} // namespace velmo::runtime
