#include "runtime/UserDefaults.h"

namespace velmo::runtime {

std::optional<DefaultsValue> MemoryDefaults::value(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end()) {
        return std::nullopt;
    }
    return it->second;
}

void MemoryDefaults::set(const std::string& key, DefaultsValue v) {
    // Whole seconds, exactly as the file backend keeps dates.
    if (const auto* d = v.as<DefaultsDate>()) {
        v = std::chrono::floor<std::chrono::seconds>(*d);
    }
    values_[key] = std::move(v);
    ++writes_;
}

void MemoryDefaults::remove(const std::string& key) {
    values_.erase(key);
    ++writes_;
}

} // namespace velmo::runtime
