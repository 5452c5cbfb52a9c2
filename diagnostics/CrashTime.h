#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace velmo::diagnostics {

class SafeText;

// A moment to the millisecond, as the log and the crash reports write it:
// "YYYY-MM-DDTHH:MM:SS.mmmZ" in UTC. Formatting is integer arithmetic only, so the crash
// handlers can use it.
struct CrashTime {
    std::int64_t seconds = 0; // since 1970-01-01T00:00:00Z
    int millis = 0;           // 0 to 999

    static constexpr std::size_t kTextLength = 24;

    // The real-time clock; async-signal-safe. Only the crash paths read the clock themselves.
    static CrashTime now();
    static CrashTime from(std::chrono::system_clock::time_point t);

    CrashTime plusOneMillisecond() const;

    // Writes the timestamp; with `forFileName`, every ":" becomes "-".
    void write(SafeText& out, bool forFileName = false) const;
    std::string text() const;
    std::string fileName() const; // the timestamp for a file name, plus ".txt"

    bool operator==(const CrashTime&) const = default;
};

} // namespace velmo::diagnostics
