#pragma once

#include "runtime/DefaultsValue.h"

#include <map>
#include <optional>
#include <string>

namespace velmo::runtime {

// The user's defaults: typed values under string keys. A value of another type than the one asked
// for reads as absent. Every change is kept at once.
class UserDefaults {
public:
    virtual ~UserDefaults() = default;

    virtual std::optional<DefaultsValue> value(const std::string& key) const = 0;
    virtual void set(const std::string& key, DefaultsValue v) = 0;
    virtual void remove(const std::string& key) = 0;

    bool contains(const std::string& key) const { return value(key).has_value(); }
    std::optional<bool> boolValue(const std::string& key) const { return typed<bool>(key); }
    std::optional<std::int64_t> integer(const std::string& key) const {
        return typed<std::int64_t>(key);
    }
    std::optional<double> real(const std::string& key) const { return typed<double>(key); }
    std::optional<std::string> string(const std::string& key) const {
        return typed<std::string>(key);
    }
    std::optional<DefaultsDate> date(const std::string& key) const {
        return typed<DefaultsDate>(key);
    }
    std::optional<DefaultsArray> array(const std::string& key) const {
        return typed<DefaultsArray>(key);
    }
    std::optional<DefaultsDictionary> dictionary(const std::string& key) const {
        return typed<DefaultsDictionary>(key);
    }

    // Dates given with fractions are cut to whole seconds, as they are kept.
    void setDate(const std::string& key, std::chrono::system_clock::time_point t) {
        set(key, std::chrono::floor<std::chrono::seconds>(t));
    }

private:
    template <class T> std::optional<T> typed(const std::string& key) const {
        auto v = value(key);
        if (!v) {
            return std::nullopt;
        }
        if (const T* t = v->as<T>()) {
            return *t;
        }
        return std::nullopt;
    }
};

// In-memory defaults for tests.
class MemoryDefaults final : public UserDefaults {
public:
    std::optional<DefaultsValue> value(const std::string& key) const override;
    void set(const std::string& key, DefaultsValue v) override;
    void remove(const std::string& key) override;

    int writeCount() const { return writes_; }
    const std::map<std::string, DefaultsValue>& all() const { return values_; }

private:
    std::map<std::string, DefaultsValue> values_;
    int writes_ = 0;
};

} // namespace velmo::runtime
