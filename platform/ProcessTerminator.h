#pragma once

#include <cstdint>

namespace velmo::platform {

// One process as a reading of the process table saw it. A pid alone may name another process by
// the time it is used; with the process's start (clock ticks since boot) it names that one only.
struct ProcessIdentity {
    int pid = 0;
    std::uint64_t startTicks = 0;

    bool operator==(const ProcessIdentity&) const = default;
};

// Asks processes themselves to end, as the session does when the user logs out: for programs
// that have no window to ask (windows are asked through RunningAppRegistry::requestQuit).
class ProcessTerminator {
public:
    // sent: the process was asked. gone: no process with that pid and start runs any more, so
    // nothing was sent. refused: the system would not let it be asked.
    enum class Outcome { sent, gone, refused };

    virtual ~ProcessTerminator() = default;

    // Sends SIGTERM to the process if it is still the one named; never to a process that took
    // over its pid.
    virtual Outcome terminate(const ProcessIdentity& process) = 0;
};

} // namespace velmo::platform
