#pragma once

#include "diagnostics/CrashCapture.h"
#include "diagnostics/DiagnosticsLog.h"
#include "runtime/SerialQueue.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velmo::platform {
class Desktop;
}
namespace velmo::runtime {
class Scheduler;
class XdgPaths;
} // namespace velmo::runtime

namespace velmo::diagnostics {

// The app's own persistent record: the diagnostics log (each entry also sent to the journal) and
// the crash capture, which leaves one text report per crash in the pending folder for the crash
// reporter to offer at the next launch.
class Diagnostics {
public:
    static constexpr std::string_view kInfo = "INFO";
    static constexpr std::string_view kWarn = "WARN";
    static constexpr std::string_view kFatal = "FATAL";

    struct Options {
        std::string logFolder;
        std::string crashReportsFolder; // holds "pending", "sent" and "dismissed"
        std::string version;            // empty reads "?"
        std::string build;              // empty reads "?"
        std::string sysRoot;            // where /sys and /proc are read; "" for the real ones
        std::string osRelease;          // the kernel release; "" asks uname
        std::int64_t maxLogBytes = DiagnosticsLog::kMaxBytes;
    };
    // The user's folders and the version of this build.
    static Options optionsFor(const runtime::XdgPaths& paths);

    Diagnostics(runtime::Scheduler& scheduler, platform::Desktop& desktop, Options options);
    ~Diagnostics(); // writes what is still queued
    Diagnostics(const Diagnostics&) = delete;
    Diagnostics& operator=(const Diagnostics&) = delete;

    // First thing at launch: creates the folders, logs the launch entry and installs the crash
    // handlers (for the life of this object).
    void install();

    // Queues an entry; never waits for the file. Main thread: the time is taken here.
    void log(std::string_view level, std::string_view message);
    // Waits until every queued entry is written.
    void flush();
    // Writes an entry at once on the calling thread.
    void writeLine(std::string_view level, std::string_view message);

    // Writes a report into the pending folder, quoting the last 100 pieces of the log.
    void writeCrashReport(std::string_view kind, std::string_view summary, std::string_view stack);
    std::vector<std::string> recentLines(std::size_t count) const;

    const std::string& pendingReportsFolder() const { return pendingFolder_; }
    const std::string& logFolder() const { return log_.folder(); }
    std::string logFile() const { return log_.file(); }

    // Makes sure the log file exists, then shows it in the file manager.
    void revealLogInFinder();

    std::string appVersionString() const;
    std::string macOSVersionString() const;
    std::string hardwareModel() const;
    bool crashCaptureInstalled() const { return capture_ && capture_->installed(); }

    // "v<version> (build <build>)", "?" for either part that is missing.
    static std::string appVersionString(std::string_view version, std::string_view build);
    // The first three numbers of a kernel release, always three ("6.1" gives "6.1.0").
    static std::string macOSVersionString(std::string_view release);
    // The machine's model from DMI, else the device tree, else "unknown".
    static std::string hardwareModel(const std::string& sysRoot);
    static std::string signalName(int signal);

private:
    CrashSetup crashSetup() const;

    runtime::Scheduler& scheduler_;
    platform::Desktop& desktop_;
    Options options_;
    DiagnosticsLog log_;
    std::string pendingFolder_;
    std::unique_ptr<CrashCapture> capture_;
    runtime::SerialQueue queue_; // last: its worker stops before the rest goes away
};

} // namespace velmo::diagnostics
