#pragma once

#include "helper/PeerInfo.h"
#include "protocol/HelperReply.h"

#include <optional>
#include <string>
#include <sys/types.h>

namespace velmo::helper {

// Sends a signal for a caller, on the caller's own processes only (root callers excepted), from
// a short allow-list, through a pidfd held from the owner check to the signal so a pid reused in
// between is never hit.
class ProcessSignaller {
public:
    explicit ProcessSignaller(std::string procRoot = "/proc");

    // The signal sent is logged as a change, naming `caller`.
    protocol::HelperReply kill(pid_t pid, int signal, const PeerCredentials& caller);

private:
    std::string procRoot_;
};

// Whether `signal` may be sent at all (0 has already become SIGTERM).
bool isAllowedSignal(int signal);

// The real and effective uids from the text of /proc/<pid>/status.
struct ProcessUids {
    uid_t real = 0;
    uid_t effective = 0;
};
std::optional<ProcessUids> parseStatusUids(const std::string& statusText);

} // namespace velmo::helper
