#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace velmo::helper {

// The result of one tool run. The streams are named in full: `stdout` and `stderr` are macros.
struct CommandResult {
    std::int32_t exitCode = 0;
    std::string standardOutput;
    std::string standardError;

    bool operator==(const CommandResult&) const = default;

    // The non-empty streams, output first, joined by one newline.
    std::string combinedOutput() const {
        if (standardOutput.empty()) {
            return standardError;
        }
        if (standardError.empty()) {
            return standardOutput;
        }
        return standardOutput + "\n" + standardError;
    }
};

// Runs a system tool as a child process under a time limit. The service only ever sees this
// interface, so its tests run on a fake and never start a real tool as root.
class ToolRunner {
public:
    virtual ~ToolRunner() = default;

    // `path` is absolute; `arguments` go to the tool as they are, never through a shell.
    virtual CommandResult run(const std::string& path, const std::vector<std::string>& arguments,
                              std::chrono::milliseconds timeout) = 0;
};

} // namespace velmo::helper
