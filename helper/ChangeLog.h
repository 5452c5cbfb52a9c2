#pragma once

#include "helper/PeerInfo.h"

#include <string>
#include <string_view>

namespace velmo::helper {

// "uid 1001 pid 4242": who asked, as change lines name them.
std::string describeCaller(const PeerCredentials& caller);

// A line saying what a caller changed on the machine (a signal sent, an entry moved, a unit
// stopped, a record kept, a purge or flush run). It names who asked and is never held back by a
// client's log budget, so whatever floods the log, what was done and by whom stays in it.
void logChange(const PeerCredentials& caller, std::string_view what);
// The same for a change that failed half-way or was refused by the system after it began.
void logChangeError(const PeerCredentials& caller, std::string_view what);

} // namespace velmo::helper
