#pragma once

#include "helper/ToolRunner.h"
#include "runtime/UniqueFd.h"

#include <chrono>
#include <cstddef>
#include <mutex>
#include <vector>

namespace velmo::helper {

struct RunnerLimits {
    std::chrono::milliseconds termGrace{2000}; // after SIGTERM, before SIGKILL
    std::chrono::milliseconds killGrace{2000}; // after SIGKILL, before giving up on the child
    // After the child has gone, how long its pipes may stay open. A grandchild that inherited
    // them must not keep a request (and with it a connection) waiting for ever.
    std::chrono::milliseconds drainLimit{2000};
    std::size_t outputCap = 256 * 1024; // per stream; the rest is read and dropped
};

// The one place the daemon starts processes. Each tool runs with /dev/null as input, both
// outputs captured through close-on-exec pipes, every other descriptor closed, default signal
// handling, its own process group and a minimal environment. On time-out the whole group gets
// SIGTERM, then SIGKILL. Once the tool has exited, whatever it left behind in its group is killed
// too. Blocks the calling thread until the run is over; never throws. Safe from several threads.
class CommandRunner final : public ToolRunner {
public:
    explicit CommandRunner(RunnerLimits limits = {});

    CommandResult run(const std::string& path, const std::vector<std::string>& arguments,
                      std::chrono::milliseconds timeout) override;

    // Children that outlived SIGKILL and its grace period, kept to be reaped by later runs.
    static constexpr std::size_t kMaxAbandoned = 16;

private:
    void reapAbandoned();
    void abandon(runtime::UniqueFd pidfd);

    RunnerLimits limits_;
    std::mutex abandonedMutex_;
    std::vector<runtime::UniqueFd> abandoned_;
};

// A captured stream as text: bytes that are not valid UTF-8 make it empty; NUL characters, which
// the wire cannot carry, are dropped. A stream cut at the cap is first trimmed to a whole
// character.
std::string decodeOutput(std::string bytes, bool truncated);

} // namespace velmo::helper
