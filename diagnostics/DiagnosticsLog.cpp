/*
 * Keeps the persistent log by opening, appending to and closing the file for each entry, and
 * rotates to a single older copy once the file passes its limit. recentLines reads the whole file
 * back through the same UTF-8 filter and the same lastPieces split that the crash report uses for
 * its quote.
 */
#include "diagnostics/DiagnosticsLog.h"

#include "diagnostics/CrashWriter.h"
#include "diagnostics/SafeText.h"
#include "runtime/Files.h"
#include "runtime/UniqueFd.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmo::diagnostics {

DiagnosticsLog::DiagnosticsLog(std::string folder, std::int64_t maxBytes)
    : folder_(std::move(folder)), maxBytes_(maxBytes) {}

std::string DiagnosticsLog::entryText(std::string_view level, std::string_view message,
                                      CrashTime at) {
    std::string entry = at.text();
    entry.append(" [").append(repairUtf8(level)).append("] ");
    entry.append(repairUtf8(message)).append("\n");
    return entry;
}

void DiagnosticsLog::append(std::string_view level, std::string_view message, CrashTime at) const {
    // The folder is made on every call, so a log folder removed while the app runs comes back with
    // the next entry.
    runtime::makeDirectories(folder_);
    const std::string path = file();
    const std::string entry = entryText(level, message, at);
    // Non-blocking: a FIFO in the log's place would otherwise hold every log call in open().
    runtime::UniqueFd fd(::open(
        path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600));
    if (!fd) {
        return;
    }
    std::size_t off = 0;
    // A partial write continues from the offset reached. A zero-byte or failed write leaves the
    // entry short but still goes on to the size check.
    while (off < entry.size()) {
        const ssize_t n = ::write(fd.get(), entry.data() + off, entry.size() - off);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        off += static_cast<std::size_t>(n);
    }
    struct stat st {};
    const bool measured = ::fstat(fd.get(), &st) == 0;
    fd.reset();
    if (measured && st.st_size > maxBytes_) {
        const std::string rotated = rotatedFile();
        ::unlink(rotated.c_str());
        ::rename(path.c_str(), rotated.c_str());
    }
}

std::vector<std::string> DiagnosticsLog::recentLines(std::size_t count) const {
    const auto bytes = runtime::readFile(file());
    if (!bytes) {
        return {};
    }
    // The crash paths quote the log through the same UTF-8 filter; both show the same lines.
    const std::string text = repairUtf8(*bytes);
    const TailPieces tail = lastPieces(text, false, count);
    std::vector<std::string> lines;
    lines.reserve(tail.count);
    std::string_view rest = tail.text;
    for (std::size_t i = 0; i < tail.count; ++i) {
        const std::size_t nl = rest.find('\n');
        lines.emplace_back(rest.substr(0, nl));
        // The last piece has no line feed, so nl is npos and the rest is used up: "x\ny" with
        // count 5 gives "x" and "y".
        rest.remove_prefix(nl == std::string_view::npos ? rest.size() : nl + 1);
    }
    return lines;
}

} // namespace velmo::diagnostics
