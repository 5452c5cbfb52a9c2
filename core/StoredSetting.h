#pragma once

#include "runtime/Published.h"
#include "runtime/UserDefaults.h"

#include <string>

namespace velmo::core {

// One user setting: published, and written back under its key on every assignment, also when the
// value did not change. Subscribers receive the value on a later pass, after it is stored.
template <class T> class StoredSetting {
public:
    StoredSetting(runtime::Scheduler& scheduler, runtime::UserDefaults& defaults, std::string key,
                  T initial)
        : defaults_(&defaults), key_(std::move(key)), value_(scheduler, std::move(initial)) {}

    const T& get() const { return value_.get(); }
    operator const T&() const { return value_.get(); } // NOLINT(google-explicit-constructor)

    void set(T v) {
        value_.set(v);
        defaults_->set(key_, runtime::DefaultsValue(std::move(v)));
    }

    runtime::Subscription subscribe(typename runtime::Published<T>::Callback fn) {
        return value_.subscribe(std::move(fn));
    }

    const std::string& key() const { return key_; }
    // For readers below the settings layer: they see the value, never the key or the store.
    const runtime::Published<T>& published() const { return value_; }

private:
    runtime::UserDefaults* defaults_;
    std::string key_;
    runtime::Published<T> value_;
};

} // namespace velmo::core
