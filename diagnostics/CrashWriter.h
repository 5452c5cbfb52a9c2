#pragma once

#include "diagnostics/CrashTime.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velmo::diagnostics {

// What a crash writes is prepared before any crash: the paths and the report lines that do not
// change, built once at install and only read afterwards.
struct CrashSetup {
    std::string logFolder;
    std::string logFile;        // <logFolder>/diagnostics.log
    std::string rotatedLogFile; // <logFolder>/diagnostics.1.log
    std::string pendingFolder;
    std::string versionText;  // "v1.0.0 (build 1)"
    std::string systemText;   // "6.1.0"
    std::string hardwareText; // a model name or "unknown"
    std::int64_t maxLogBytes = 1'000'000;
};

// Buffers the crash paths fill. They are reserved at install (see CrashStorage) so nothing is
// allocated at the crash.
struct CrashScratch {
    char* tail = nullptr; // the end of the log file, for the report's recent activity
    std::size_t tailCapacity = 0;
    char* entry = nullptr; // the fatal log entry, written in one piece
    std::size_t entryCapacity = 0;
    char* out = nullptr; // staging for the report file
    std::size_t outCapacity = 0;
};

struct CrashEvent {
    std::string_view kind;    // "Signal" or "NSException"
    std::string_view summary; // one line
    std::string_view stack;   // frame lines, each ended by a line feed
    CrashTime time;
};

// The last pieces of log text split at line feeds (empty pieces kept, so text ending in a line
// feed ends in an empty piece). With `cutAtStart` the text is the end of a longer file and its
// first piece, which may have been cut, is dropped.
struct TailPieces {
    std::string_view text; // the pieces joined by line feeds, as they stand in the log
    std::size_t count = 0;
};
TailPieces lastPieces(std::string_view text, bool cutAtStart, std::size_t maxPieces);

// The crash paths' file work, all async-signal-safe.
struct CrashWriteResult {
    bool written = false;
    CrashTime reportTime; // the time that named the report
};

// Appends the "FATAL" entry (summary, then the frame lines) to the log in one write, then rotates
// the log if that write took it past its limit.
void appendFatalEntry(const CrashSetup& setup, const CrashScratch& scratch,
                      const CrashEvent& event);

// Creates the report in the pending folder, quoting the end of the log. The file is created
// exclusively: when its name is taken (two reports in one millisecond) the time moves on by a
// millisecond, and the report's own time line carries the moved-on time.
CrashWriteResult writeReport(const CrashSetup& setup, const CrashScratch& scratch,
                             const CrashEvent& event);

// Both, in that order.
CrashWriteResult writeCrash(const CrashSetup& setup, const CrashScratch& scratch,
                            const CrashEvent& event);

// The report text itself, for a given recent-activity tail; the building block of writeCrash.
void composeReport(class SafeText& out, const CrashSetup& setup, const CrashEvent& event,
                   CrashTime reportTime, TailPieces recent);

} // namespace velmo::diagnostics
