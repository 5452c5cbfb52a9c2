/*
 * Ties the diagnostics log, the crash capture and a serial queue to the app's paths and build. log
 * takes the time on the calling thread and queues the file write, which flush and the destructor
 * wait for; writeLine writes at once instead. install builds a CrashSetup once, copying in the
 * paths and the version, system and hardware lines so the crash handlers need not compute them.
 * writeCrashReport reuses writeReport with heap buffers, outside any crash. The static helpers
 * build those header lines from plain inputs.
 */
#include "diagnostics/Diagnostics.h"

#include "core/BuildInfo.h"
#include "diagnostics/SafeText.h"
#include "platform/Desktop.h"
#include "runtime/Files.h"
#include "runtime/Log.h"
#include "runtime/Scheduler.h"
#include "runtime/Text.h"
#include "runtime/UniqueFd.h"
#include "runtime/XdgPaths.h"

#include <fcntl.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace velmo::diagnostics {
namespace {

std::string escaped(std::string_view s) {
    std::string buf(s.size() * 4 + 1, '\0');
    // The SafeText writes into this string's buffer, and only the part it filled is returned.
    SafeText t(buf.data(), buf.size());
    t.appendEscaped(s);
    return std::string(t.view());
}

} // namespace

Diagnostics::Options Diagnostics::optionsFor(const runtime::XdgPaths& paths) {
    Options o;
    o.logFolder = paths.logFolder();
    o.crashReportsFolder = paths.crashReportsFolder();
    // sysRoot and osRelease stay empty, so the real /sys, /proc and uname are used; maxLogBytes
    // keeps its default.
    o.version = std::string(core::buildVersion());
    o.build = std::string(core::buildNumber());
    return o;
}

Diagnostics::Diagnostics(runtime::Scheduler& scheduler, platform::Desktop& desktop, Options options)
    : scheduler_(scheduler), desktop_(desktop), options_(std::move(options)),
      log_(options_.logFolder, options_.maxLogBytes),
      pendingFolder_(options_.crashReportsFolder + "/pending") {}

Diagnostics::~Diagnostics() {
    // The queued tasks capture this and use log_, so they must finish before the members are
    // destroyed.
    queue_.drain();
}

CrashSetup Diagnostics::crashSetup() const {
    CrashSetup s;
    s.logFolder = log_.folder();
    s.logFile = log_.file();
    s.rotatedLogFile = log_.rotatedFile();
    s.pendingFolder = pendingFolder_;
    s.versionText = appVersionString();
    s.systemText = macOSVersionString();
    s.hardwareText = hardwareModel();
    s.maxLogBytes = options_.maxLogBytes;
    return s;
}

void Diagnostics::install() {
    // capture_ is set even when its install fails, so a second call returns here and logs no
    // second launch entry.
    if (capture_) {
        return;
    }
    // Failures are ignored: without its folders the app still runs, it only keeps no record.
    runtime::makeDirectories(log_.folder());
    runtime::makeDirectories(pendingFolder_);
    // The launch entry goes through the queue, so it reaches the file only when the worker runs it
    // or on flush.
    log(kInfo, "Velmo launched, " + appVersionString());
    capture_ = std::make_unique<CrashCapture>(crashSetup());
    if (!capture_->install()) {
        runtime::Log::warning(runtime::logcat::diagnostics, "crash capture not installed");
    }
}

void Diagnostics::log(std::string_view level, std::string_view message) {
    const CrashTime at = CrashTime::from(scheduler_.wallNow());
    // The level and message are copied because the caller's views may not outlive the call.
    queue_.post([this, level = std::string(level), message = std::string(message), at] {
        log_.append(level, message, at);
        runtime::Log::info(runtime::logcat::diagnostics, level + ": " + message);
    });
}

void Diagnostics::flush() {
    queue_.drain();
}

void Diagnostics::writeLine(std::string_view level, std::string_view message) {
    log_.append(level, message, CrashTime::from(scheduler_.wallNow()));
    runtime::Log::info(runtime::logcat::diagnostics,
                       std::string(level) + ": " + std::string(message));
}

void Diagnostics::writeCrashReport(std::string_view kind, std::string_view summary,
                                   std::string_view stack) {
    std::string tail(128 * 1024, '\0');
    std::string entry(1024, '\0');
    std::string out(16 * 1024, '\0');
    std::string stackText(stack);
    // Ending the stack with a line feed keeps the report's "Recent activity" heading off the last
    // frame line.
    if (!stackText.empty() && stackText.back() != '\n') {
        stackText.push_back('\n');
    }
    const CrashScratch scratch{tail.data(),  tail.size(), entry.data(),
                               entry.size(), out.data(),  out.size()};
    // Only the report is written here; no FATAL entry is added to the log.
    writeReport(crashSetup(), scratch,
                {kind, summary, stackText, CrashTime::from(scheduler_.wallNow())});
}

std::vector<std::string> Diagnostics::recentLines(std::size_t count) const {
    return log_.recentLines(count);
}

void Diagnostics::revealLogInFinder() {
    runtime::makeDirectories(log_.folder());
    const std::string path = log_.file();
    // Only makes sure there is a file to show; non-blocking, so a FIFO in its place cannot hold
    // the app.
    const runtime::UniqueFd created(
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600));
    desktop_.revealFile(path);
}

std::string Diagnostics::appVersionString() const {
    return appVersionString(options_.version, options_.build);
}

std::string Diagnostics::macOSVersionString() const {
    if (!options_.osRelease.empty()) {
        return macOSVersionString(options_.osRelease);
    }
    utsname u{};
    return macOSVersionString(::uname(&u) == 0 ? std::string_view(u.release) : "");
}

std::string Diagnostics::hardwareModel() const {
    return hardwareModel(options_.sysRoot);
}

std::string Diagnostics::appVersionString(std::string_view version, std::string_view build) {
    std::string s = "v";
    s.append(version.empty() ? "?" : version).append(" (build ");
    s.append(build.empty() ? "?" : build).append(")");
    return s;
}

std::string Diagnostics::macOSVersionString(std::string_view release) {
    std::string out;
    // Examples: "5.15.0-91-generic" gives "5.15.0", "" gives "0.0.0", and ".5" also gives "0.0.0"
    // because a dot with no digits before it ends the scan.
    for (int part = 0; part < 3; ++part) {
        std::string digits;
        while (!release.empty() && release.front() >= '0' && release.front() <= '9') {
            digits.push_back(release.front());
            release.remove_prefix(1);
        }
        // "6.1-rc2" has no third number: the missing ones read 0.
        if (!release.empty() && release.front() == '.' && !digits.empty()) {
            release.remove_prefix(1);
        } else {
            release = {};
        }
        out.append(part ? "." : "").append(digits.empty() ? "0" : digits);
    }
    return out;
}

std::string Diagnostics::hardwareModel(const std::string& sysRoot) {
    // The first source whose trimmed text is non-empty wins; each file is read up to 4096 bytes.
    for (const char* source : {"/sys/class/dmi/id/product_name", "/proc/device-tree/model"}) {
        const auto bytes = runtime::readFile(sysRoot + source, 4096);
        if (!bytes) {
            continue;
        }
        // The device tree ends its text with a zero byte.
        const std::string text(
            runtime::trim(std::string_view(*bytes).substr(0, bytes->find('\0'))));
        if (!text.empty()) {
            return escaped(repairUtf8(text));
        }
    }
    return "unknown";
}

std::string Diagnostics::signalName(int signal) {
    char buf[32];
    SafeText t(buf, sizeof buf);
    CrashCapture::writeSignalName(t, signal);
    return std::string(t.view());
}

} // namespace velmo::diagnostics
