#pragma once

#include "diagnostics/CrashTime.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmo::diagnostics {

// The plain-text log file that survives restarts: one entry per call, "<time> [<LEVEL>] <message>"
// and a line feed; past its limit the file becomes "diagnostics.1.log" (one copy only) and the
// next entry starts a fresh one. Failures are swallowed: the log never stops the app.
class DiagnosticsLog {
public:
    static constexpr std::int64_t kMaxBytes = 1'000'000;

    explicit DiagnosticsLog(std::string folder, std::int64_t maxBytes = kMaxBytes);

    const std::string& folder() const { return folder_; }
    std::string file() const { return folder_ + "/diagnostics.log"; }
    std::string rotatedFile() const { return folder_ + "/diagnostics.1.log"; }
    std::int64_t maxBytes() const { return maxBytes_; }

    // Appends one entry, then rotates if the file is now larger than the limit, so the rotated
    // copy holds the entry that crossed it.
    void append(std::string_view level, std::string_view message, CrashTime at) const;

    // The last `count` pieces of the file split at line feeds, empty pieces included (a file that
    // ends in a line feed ends in an empty piece). Empty when the file cannot be read.
    std::vector<std::string> recentLines(std::size_t count) const;

    // The entry's text, valid UTF-8 whatever the message held.
    static std::string entryText(std::string_view level, std::string_view message, CrashTime at);

private:
    std::string folder_;
    std::int64_t maxBytes_;
};

} // namespace velmo::diagnostics
