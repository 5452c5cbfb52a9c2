#pragma once

#include <string_view>

namespace velmo::platform {
class Announcer;
}

namespace velmo::startup {

// Has assistive technologies speak `text`; an empty text says nothing. Main thread.
void announceForAccessibility(platform::Announcer& announcer, std::string_view text);

} // namespace velmo::startup
