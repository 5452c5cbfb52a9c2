#pragma once

#include <optional>
#include <string>

namespace velmo::platform {

// Whether the app starts when the user logs in.
class LoginItem {
public:
    virtual ~LoginItem() = default;

    virtual bool isEnabled() const = 0;
    // Returns an error text, or nullopt when the login item now is as asked.
    virtual std::optional<std::string> setEnabled(bool enabled) = 0;
};

} // namespace velmo::platform
