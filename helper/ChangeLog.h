#pragma once

#include "helper/PeerInfo.h"
#include "runtime/Log.h"

#include <string>
#include <string_view>

namespace velmo::helper {

// "uid 1001 pid 4242": who asked, as change lines name them.
std::string describeCaller(const PeerCredentials& caller);

// A line saying what a caller changed on the machine (a signal sent, an entry moved, a unit
// stopped, a record kept, a purge or flush run). It names who asked and is never held back by a
// client's log budget, so whatever floods the log, what was done and by whom stays in it. It
// passes only the budget of change lines of the caller the thread serves (see ChangeLineScope).
void logChange(const PeerCredentials& caller, std::string_view what);
// The same for a change that failed half-way or was refused by the system after it began.
void logChangeError(const PeerCredentials& caller, std::string_view what);

// While it lives, the change lines this thread writes pass `budget` (the caller's own, generous
// budget of change lines, which ordinary use never meets) and nothing else; without one, or with
// nullptr, they go out unbudgeted. One member who changes things in a loop then neither floods
// the journal nor, by tripping its rate limit for the service, drops another member's lines.
// Scopes nest.
class ChangeLineScope {
public:
    explicit ChangeLineScope(runtime::LogGate* budget);
    ~ChangeLineScope();
    ChangeLineScope(const ChangeLineScope&) = delete;
    ChangeLineScope& operator=(const ChangeLineScope&) = delete;

private:
    runtime::LogGate* previous_;
};

} // namespace velmo::helper
