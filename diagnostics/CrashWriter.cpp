/*
 * Writes a crash's records using stack buffers, caller-provided scratch and raw system calls, and
 * never allocates. writeCrash appends the fatal entry to the log first, so the log tail that
 * writeReport then reads back through readRecent and lastPieces already quotes that entry.
 * writeReport claims a fresh file name in the pending folder and streams composeReport's text
 * through a SafeText tied to that descriptor, reporting whether the final flush succeeded.
 * Rotation works as in DiagnosticsLog: the old copy is unlinked, then the log is renamed.
 */
#include "diagnostics/CrashWriter.h"

#include "diagnostics/SafeText.h"
#include "runtime/UniqueFd.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmo::diagnostics {
namespace {

constexpr std::size_t kRecentPieces = 100;
constexpr int kMaxNameClashes = 1000;

// Paths are bytes, not text: they are copied as they are, never through the UTF-8 filter.
bool joinPath(char (&out)[PATH_MAX], std::string_view folder, std::string_view name) {
    // The two extra bytes are the slash and the terminator: a 10-byte folder and a 28-byte name
    // need 40.
    if (folder.size() + 1 + name.size() + 1 > sizeof out) {
        return false;
    }
    std::size_t n = 0;
    for (char c : folder) {
        out[n++] = c;
    }
    out[n++] = '/';
    for (char c : name) {
        out[n++] = c;
    }
    out[n] = '\0';
    return true;
}

// Creates the folder and its missing parents, like the install step does, without allocating.
void makeFolders(const std::string& folder) {
    char path[PATH_MAX];
    if (folder.size() + 1 > sizeof path) {
        return;
    }
    for (std::size_t i = 0; i <= folder.size(); ++i) {
        // Each slash past the first byte ends a prefix to create, and so does the end of the
        // string: "/a/b" makes "/a" and then "/a/b". When a folder already exists, mkdir fails and
        // the failure is ignored.
        if (i == folder.size() || (folder[i] == '/' && i > 0)) {
            path[i] = '\0';
            ::mkdir(path, 0700);
        }
        if (i < folder.size()) {
            // The terminator written at a slash is replaced by the slash itself on the same pass.
            path[i] = folder[i];
        }
    }
}

bool writeAll(int fd, const char* bytes, std::size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, bytes, n);
        // An interrupted write is retried, and a partial one continues from where it stopped. A
        // zero-byte or failed write gives up with false.
        if (w < 0 && errno == EINTR) {
            continue;
        }
        if (w <= 0) {
            return false;
        }
        bytes += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

} // namespace

void appendFatalEntry(const CrashSetup& setup, const CrashScratch& scratch,
                      const CrashEvent& event) {
    // One byte is held back so a cut entry still ends its line.
    SafeText entry(scratch.entry, scratch.entryCapacity - 1);
    event.time.write(entry);
    entry.append(" [FATAL] ").append(event.summary).append("\n");
    entry.append(event.stack.empty() ? std::string_view("\n") : event.stack);
    std::size_t length = entry.size();
    // The reserved byte leaves room for a closing line feed even when the text filled the buffer.
    if (entry.view().back() != '\n') {
        scratch.entry[length++] = '\n';
    }
    makeFolders(setup.logFolder);
    // Non-blocking: a FIFO in the log's place must not hold the crash path in open().
    runtime::UniqueFd fd(::open(setup.logFile.c_str(),
                                O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY,
                                0600));
    if (!fd) {
        return;
    }
    writeAll(fd.get(), scratch.entry, length);
    struct stat st {};
    const bool measured = ::fstat(fd.get(), &st) == 0;
    // The descriptor is closed before any rename; the size compared is the one measured right
    // after this entry's write.
    fd.reset();
    if (measured && st.st_size > setup.maxLogBytes) {
        ::unlink(setup.rotatedLogFile.c_str());
        ::rename(setup.logFile.c_str(), setup.rotatedLogFile.c_str());
    }
}

namespace {

TailPieces readRecent(const CrashSetup& setup, const CrashScratch& scratch) {
    const runtime::UniqueFd fd(
        ::open(setup.logFile.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd) {
        return {};
    }
    struct stat st {};
    // Anything but a regular file yields no recent activity, so a device or FIFO is never read.
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return {};
    }
    const auto size = static_cast<std::size_t>(st.st_size);
    // Only the last tailCapacity bytes are read: a 300000-byte log with 131072 bytes of capacity
    // is read from offset 168928.
    const std::size_t from = size > scratch.tailCapacity ? size - scratch.tailCapacity : 0;
    std::size_t got = 0;
    while (got < scratch.tailCapacity) {
        const ssize_t r = ::pread(fd.get(), scratch.tail + got, scratch.tailCapacity - got,
                                  static_cast<off_t>(from + got));
        if (r < 0 && errno == EINTR) {
            continue;
        }
        if (r <= 0) {
            break;
        }
        got += static_cast<std::size_t>(r);
    }
    // from > 0 means the first line read may start mid-line, so lastPieces drops it.
    return lastPieces(std::string_view(scratch.tail, got), from > 0, kRecentPieces);
}

} // namespace

TailPieces lastPieces(std::string_view text, bool cutAtStart, std::size_t maxPieces) {
    if (cutAtStart) {
        const std::size_t nl = text.find('\n');
        if (nl == std::string_view::npos) {
            return {};
        }
        text.remove_prefix(nl + 1);
    }
    if (maxPieces == 0) {
        return {};
    }
    // The text after the last line feed already counts as one piece. Example: "a\nb\n" with
    // maxPieces 2 returns "b\n" with count 2, which is the pieces "b" and "".
    std::size_t pieces = 1;
    for (std::size_t i = text.size(); i > 0; --i) {
        if (text[i - 1] == '\n') {
            if (pieces == maxPieces) {
                return {text.substr(i), pieces};
            }
            ++pieces;
        }
    }
    return {text, pieces};
}

void composeReport(SafeText& out, const CrashSetup& setup, const CrashEvent& event,
                   CrashTime reportTime, TailPieces recent) {
    out.append("Velmo crash report\n==================\nTimestamp:   ");
    reportTime.write(out);
    out.append("\nApp version: ").append(setup.versionText);
    out.append("\nmacOS:       ").append(setup.systemText);
    out.append("\nHardware:    ").append(setup.hardwareText);
    out.append("\nCrash kind:  ").append(event.kind);
    out.append("\n\nSummary\n-------\n").append(event.summary);
    out.append("\n\nStack trace\n-----------\n").append(event.stack);
    out.append("\nRecent activity (last ").appendDecimal(static_cast<std::int64_t>(recent.count));
    out.append(" log lines)\n").appendRepeated('-', 49).append("\n").append(recent.text);
}

CrashWriteResult writeCrash(const CrashSetup& setup, const CrashScratch& scratch,
                            const CrashEvent& event) {
    appendFatalEntry(setup, scratch, event);
    return writeReport(setup, scratch, event);
}

CrashWriteResult writeReport(const CrashSetup& setup, const CrashScratch& scratch,
                             const CrashEvent& event) {
    const TailPieces recent = readRecent(setup, scratch);

    makeFolders(setup.pendingFolder);
    CrashTime t = event.time;
    runtime::UniqueFd fd;
    // Up to kMaxNameClashes names are tried. O_EXCL makes a taken name fail with EEXIST, and any
    // other failure ends the loop at once.
    for (int attempt = 0; attempt < kMaxNameClashes; ++attempt) {
        char name[64];
        SafeText nameText(name, sizeof name - 1);
        t.write(nameText, true);
        nameText.append(".txt");
        char path[PATH_MAX];
        if (!joinPath(path, setup.pendingFolder, nameText.view())) {
            return {};
        }
        fd.reset(
            ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0600));
        if (fd || errno != EEXIST) {
            break;
        }
        // Never replace an earlier report: an uncaught exception and its abort can land in the
        // same millisecond.
        t = t.plusOneMillisecond();
    }
    if (!fd) {
        return {};
    }
    SafeText report(scratch.out, scratch.outCapacity, fd.get());
    composeReport(report, setup, event, t, recent);
    return {report.flush(), t};
}

} // namespace velmo::diagnostics
