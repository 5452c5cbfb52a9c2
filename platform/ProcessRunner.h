#pragma once

#include "runtime/Task.h"

#include <string>
#include <vector>

namespace velmo::platform {

struct ProcessResult {
    bool started = false; // false: the program could not be run at all
    int exitCode = -1;    // -1 when it crashed or never started
    std::string output;   // standard output and error, merged
    bool operator==(const ProcessResult&) const = default;
};

// Runs programs of the app's own (never through a shell) without blocking the main loop.
class ProcessRunner {
public:
    virtual ~ProcessRunner() = default;
    // `program` is an absolute path; the result comes when the program has exited.
    virtual runtime::Task<ProcessResult> run(std::string program,
                                             std::vector<std::string> arguments) = 0;
};

} // namespace velmo::platform
