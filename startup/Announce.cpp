/*
 * Forwards non-empty text to the announcer as an owned string; empty text is dropped.
 */
#include "startup/Announce.h"

#include "platform/Announcer.h"

#include <string>

namespace velmo::startup {

void announceForAccessibility(platform::Announcer& announcer, std::string_view text) {
    if (!text.empty()) {
        announcer.announce(std::string(text));
    }
}

} // namespace velmo::startup
