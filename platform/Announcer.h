#pragma once

#include <string>

namespace velmo::platform {

// Speaks a short text through the screen reader without moving focus.
class Announcer {
public:
    virtual ~Announcer() = default;
    virtual void announce(const std::string& text) = 0;
};

} // namespace velmo::platform
