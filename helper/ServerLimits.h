#pragma once

#include <chrono>
#include <cstddef>

namespace velmo::helper {

// The socket is open to every local user, so what one user can hold is capped before anyone is
// checked, and only checked callers count against the main cap.
struct ServerLimits {
    std::size_t maxConnections = 32; // callers that passed the check
    std::size_t maxUnchecked = 16;   // accepted, check not yet done
    std::size_t maxPerUid = 8;       // of one uid, checked or not
    // A frame that has started must be complete within this time.
    std::chrono::milliseconds partialFrameLimit{5'000};
    // A client that does not take its reply within this time is dropped.
    std::chrono::milliseconds replyWriteLimit{5'000};
    // Connections one uid may open: a burst, then one per interval (root is not counted).
    std::size_t acceptBurst = 16;
    std::chrono::milliseconds acceptRefill{250};
    // The daemon ends itself this long after its last connection closed; socket activation
    // starts it again on the next one.
    std::chrono::milliseconds idleExit{30'000};
    // A connection is closed at the first frame boundary this long after it was accepted: once
    // no request is under way, or as soon as the one under way is answered.
    std::chrono::milliseconds connectionLifetime{600'000};
    // A connection that sends nothing for this long after it was accepted or last answered is
    // closed, giving its place back: the app opens a new one when it next has something to ask.
    std::chrono::milliseconds idleConnectionLimit{60'000};
    // What clients can make the daemon log: refusals of connections, across all of them; and
    // what the served connections and their requests write, for each uid across its
    // connections, bar the lines that say what was changed and by whom (which pass a generous
    // budget of their own for each uid, the service's).
    std::size_t refusalLinesPerSecond = 5;
    std::size_t clientLinesPerSecond = 20;
};

} // namespace velmo::helper
