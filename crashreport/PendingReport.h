#pragma once

#include <chrono>
#include <string>

namespace velmo::crashreport {

// The moment of a crash, to the millisecond the writer records.
using ReportTime = std::chrono::sys_time<std::chrono::milliseconds>;

// One crash report still waiting in the pending folder, as the crash-report window shows it.
// Its identity is its path.
struct PendingReport {
    std::string path;      // the report file in the pending folder
    ReportTime timestamp;  // from the file's name, else its modification time, else the listing's
    std::string summary;   // one line that names the crash
    std::string body;      // the whole file, byte for byte
    std::string signature; // 16 lowercase hex digits naming the crash site

    bool operator==(const PendingReport&) const = default;
};

} // namespace velmo::crashreport
