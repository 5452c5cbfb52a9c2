#pragma once

#include <optional>
#include <sys/types.h>

namespace velmo::helper {

// How many descriptors systemd passed, from LISTEN_PID and LISTEN_FDS; nullopt unless they are
// well-formed and meant for this process.
std::optional<int> parseListenFds(const char* listenPid, const char* listenFds, pid_t self);

// The listening socket systemd handed over (descriptor 3), checked to be a listening Unix stream
// socket and made close-on-exec and non-blocking. Clears LISTEN_* so no child sees them.
std::optional<int> takeListenSocket();

} // namespace velmo::helper
