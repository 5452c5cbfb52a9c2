#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace velmo::runtime {

struct DefaultsValue;
using DefaultsArray = std::vector<DefaultsValue>;
using DefaultsDictionary = std::map<std::string, DefaultsValue>;
// Dates are kept to whole seconds: the property-list files carry no fractions.
using DefaultsDate = std::chrono::sys_seconds;
using DefaultsData = std::vector<std::uint8_t>;

// One typed value of the user defaults.
struct DefaultsValue {
    using Variant = std::variant<bool, std::int64_t, double, std::string, DefaultsDate,
                                 DefaultsData, DefaultsArray, DefaultsDictionary>;
    Variant value;

    DefaultsValue() : value(false) {}
    template <class T>
    // NOLINTNEXTLINE(bugprone-forwarding-reference-overload): copies fail the constraint
    requires std::is_constructible_v<Variant, T&&> DefaultsValue(T&& v)
        : value(std::forward<T>(v)) {}                      // NOLINT(google-explicit-constructor)
    DefaultsValue(const char* s) : value(std::string(s)) {} // NOLINT(google-explicit-constructor)
    DefaultsValue(int i) : value(static_cast<std::int64_t>(i)) {} // NOLINT

    template <class T> const T* as() const { return std::get_if<T>(&value); }
    bool operator==(const DefaultsValue&) const = default;
};

} // namespace velmo::runtime
