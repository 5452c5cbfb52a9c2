#pragma once

#include "helper/PeerInfo.h"
#include "runtime/Log.h"

#include <string>
#include <string_view>

namespace velmo::helper {

// "uid 1001 pid 4242": who asked, as change lines name them.
std::string describeCaller(const PeerCredentials& caller);

// A line saying what a caller is about to change on the machine, or changed: an entry moved, a
// record of a unit's state written, moved or dropped, a unit stopped, reloaded or started, a purge
// or flush run. A change by root is told before it is made and again once it is, so that a daemon
// killed in between still leaves whose change it was. It names who asked and is never held back,
// by a client's log budget or by any other: moves, purges and flushes are paced whoever asks, so
// they cannot flood, and whatever floods the log, what was done and by whom stays in it.
void logChange(const PeerCredentials& caller, std::string_view what);
// The same for a change that failed half-way or was refused by the system after it began.
void logChangeError(const PeerCredentials& caller, std::string_view what);

// A line saying what a caller changed that it can repeat at will (a signal sent to a process of
// its own). It names who asked and passes only the budget of such lines of the caller the thread
// serves (see ChangeLineScope), so a loop of them neither floods the journal nor hides any other
// line.
void logRepeatableChange(const PeerCredentials& caller, std::string_view what);

// While it lives, the repeatable change lines this thread writes pass `budget` (the caller's own,
// generous budget, which ordinary use never meets) and nothing else; without one, or with
// nullptr, they go out unbudgeted. One member who signals in a loop then neither floods the
// journal nor, by tripping its rate limit for the service, drops another member's lines.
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
