/*
 * Tests crash capture by running a helper program that crashes on purpose, then reading the
 * reports and log it leaves behind. Each child gets its own HOME and XDG folders inside a
 * temporary directory, so the pending-reports folder and the diagnostics log sit at fixed paths
 * under it. spawn starts the child, collect waits for it and gathers what it wrote, and parse
 * checks each report against the full layout. The last tests drive a Diagnostics object in process
 * to check how it installs, masks and restores the fatal signal handlers.
 */
#include "core/BuildInfo.h"
#include "diagnostics/Diagnostics.h"
#include "platform/fake/FakeDesktop.h"
#include "protocol/Constants.h"
#include "runtime/ManualScheduler.h"
#include "tests/support/PrivateRunSkip.h"
#include "tests/support/TempDir.h"

#include <QStringDecoder>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <regex>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

using velmo::test::readAll;
using velmo::test::TempDir;
namespace fs = std::filesystem;

namespace {

// One report file. Its name must be the timestamp with colons changed to dashes, which parse
// checks.
struct Report {
    std::string name;
    std::string text;
};

struct Outcome {
    int signal = 0;              // what ended the child; 0 if it exited
    std::vector<Report> reports; // oldest first
    std::string log;
    std::string logFolder;
};

// Builds the child's entire environment: none of the test's own variables are passed on, and every
// folder the app writes to lies inside dir. The offscreen Qt platform lets the app run without a
// display.
std::vector<std::string> envFor(const TempDir& dir) {
    return {"HOME=" + dir.path(),
            "XDG_STATE_HOME=" + dir.file("state"),
            "XDG_DATA_HOME=" + dir.file("data"),
            "XDG_CONFIG_HOME=" + dir.file("config"),
            "XDG_RUNTIME_DIR=" + dir.path(),
            "QT_QPA_PLATFORM=offscreen",
            "PATH=/usr/bin:/bin"};
}

pid_t spawn(const std::string& exe, const std::vector<std::string>& args, const TempDir& dir) {
    // argv and envp point into argStore and envStore, so both stores must outlive the posix_spawn
    // call below.
    std::vector<std::string> argStore = {exe};
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argStore) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    std::vector<std::string> envStore = envFor(dir);
    std::vector<char*> envp;
    for (auto& e : envStore) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    // Children that crash on purpose leave no core files behind.
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    // The zero core limit set just above applies to this test process as well, and spawned
    // children inherit it. The file action reopens the child's stderr on /dev/null.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Crashing children should not spill core files or chatter into the test output.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // A failed spawn returns -1, which crash() catches through its EXPECT_GT.
    return rc == 0 ? pid : -1;
}

Outcome collect(pid_t pid, const TempDir& dir) {
    Outcome o;
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child killed by a signal records that signal number. A normal exit records 0, whatever its
    // exit status.
    o.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    const std::string pending = dir.file("data/velmo/CrashReports/pending");
    // The folder is created only when something was written, so a crash that left no report gives
    // an empty list.
    if (fs::exists(pending)) {
        for (const auto& e : fs::directory_iterator(pending)) {
            o.reports.push_back({e.path().filename().string(), readAll(e.path().string())});
        }
    }
    // Every name begins with a timestamp of the same shape, so sorting by name puts the oldest
    // report first.
    std::sort(o.reports.begin(), o.reports.end(),
              [](const Report& a, const Report& b) { return a.name < b.name; });
    o.logFolder = dir.file("state/velmo");
    if (fs::exists(o.logFolder + "/diagnostics.log")) {
        o.log = readAll(o.logFolder + "/diagnostics.log");
    }
    return o;
}

Outcome crash(const TempDir& dir, const std::string& kind, const std::string& site = "1") {
    // site picks one of the helper's crash locations. The signature test below relies on equal
    // sites giving equal stacks and different sites differing.
    const pid_t pid = spawn(CRASH_HELPER, {kind, site}, dir);
    EXPECT_GT(pid, 0);
    return collect(pid, dir);
}

// Splits at each line feed and keeps the piece after the last one. For example, "a\nb\n" gives
// "a", "b", "", and an empty input gives one empty string.
std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (;;) {
        const std::size_t nl = text.find('\n', from);
        lines.push_back(text.substr(from, nl - from));
        if (nl == std::string::npos) {
            return lines;
        }
        from = nl + 1;
    }
}

// The parts of a report, checked against the layout the crash reporter reads.
struct Parsed {
    std::string timestamp, kind, summary;
    std::vector<std::string> frames;
    std::vector<std::string> recent;
};

Parsed parse(const Report& r) {
    Parsed p;
    // The pattern fixes each line of the header: a timestamp to milliseconds ending in Z, the
    // version, system and hardware lines, the crash kind, a one-line summary, stack lines up to a
    // blank line, and the recent-line count followed by a 49-dash rule.
    static const std::regex head(
        "Velmo crash report\n==================\n"
        "Timestamp:   (\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z)\n"
        "App version: ([^\n]*)\n"
        "macOS:       \\d+\\.\\d+\\.\\d+\n"
        "Hardware:    [^\n]+\n"
        "Crash kind:  (Signal|NSException)\n\n"
        "Summary\n-------\n([^\n]*)\n\n"
        "Stack trace\n-----------\n((?:[^\n]+\n)*)\n"
        "Recent activity \\(last (\\d+) log lines\\)\n-{49}\n");
    std::smatch m;
    // match_continuous anchors the match at the start of the text, so nothing may come before the
    // header.
    EXPECT_TRUE(std::regex_search(r.text, m, head, std::regex_constants::match_continuous))
        << r.text;
    if (m.empty()) {
        return p;
    }
    p.timestamp = m[1];
    EXPECT_EQ(m[2].str(), velmo::diagnostics::Diagnostics::appVersionString(
                              velmo::core::buildVersion(), velmo::core::buildNumber()));
    p.kind = m[3];
    p.summary = m[4];
    std::string frames = m[5];
    // The captured stack block ends in a line feed, and dropping it keeps split from adding an
    // empty last frame.
    if (!frames.empty()) {
        frames.pop_back();
        p.frames = split(frames);
    }
    const std::string rest = r.text.substr(static_cast<std::size_t>(m.length(0)));
    // Everything after the header is recent activity. With a count of 0 nothing may follow.
    // Otherwise the text is split, and its final empty piece after the last line feed counts
    // toward the number in the header.
    if (m[6] != "0") {
        p.recent = split(rest);
    } else {
        EXPECT_EQ(rest, "");
    }
    EXPECT_EQ(std::to_string(p.recent.size()), m[6].str());

    std::string expectedName = p.timestamp;
    std::replace(expectedName.begin(), expectedName.end(), ':', '-');
    EXPECT_EQ(r.name, expectedName + ".txt");
    // A frame line holds an index, a module name and a hex offset, as in "0   crash_helper +
    // 0x1a".
    static const std::regex frameLine("\\d+ +[^ ]+ \\+ 0x[0-9a-f]+");
    for (const auto& f : p.frames) {
        EXPECT_TRUE(std::regex_match(f, frameLine)) << f;
    }
    return p;
}

std::vector<std::string> firstThree(const Parsed& p) {
    // The first three frames, or fewer if the stack is shorter, make up the site's signature.
    const auto count = static_cast<std::ptrdiff_t>(std::min<std::size_t>(3, p.frames.size()));
    return {p.frames.begin(), p.frames.begin() + count};
}

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    // The search resumes one past each hit, so overlapping occurrences are counted too.
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

bool validUtf8(const std::string& text) {
    // Runs Qt's UTF-8 decoder only to learn whether it met invalid bytes; the decoded string is
    // thrown away.
    QStringDecoder decode(QStringDecoder::Utf8);
    [[maybe_unused]] QString s =
        decode(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    return !decode.hasError();
}

} // namespace

TEST(CrashCapture, EachFatalSignalLeavesOneReportAndOneFatalLine) {
    struct Case {
        std::string kind;
        int signal;
        std::string summary;
    };
    // A stack overflow is expected to end in SIGSEGV, like a plain segfault.
    for (const auto& c : std::vector<Case>{{"segv", SIGSEGV, "Fatal signal SIGSEGV (11)"},
                                           {"abort", SIGABRT, "Fatal signal SIGABRT (6)"},
                                           {"bus", SIGBUS, "Fatal signal SIGBUS (7)"},
                                           {"overflow", SIGSEGV, "Fatal signal SIGSEGV (11)"}}) {
        SCOPED_TRACE(c.kind);
        TempDir dir;
        const Outcome o = crash(dir, c.kind);
        EXPECT_EQ(o.signal, c.signal);
        ASSERT_EQ(o.reports.size(), 1u);
        const Parsed p = parse(o.reports[0]);
        EXPECT_EQ(p.kind, "Signal");
        EXPECT_EQ(p.summary, c.summary);
        // The site is in the program itself, not in the handler or the C library.
        ASSERT_FALSE(p.frames.empty());
        // Frame 0 must lie in the helper itself, so neither the handler's frames nor the C
        // library's frames are left on top.
        EXPECT_TRUE(p.frames[0].starts_with("0   crash_helper + 0x")) << p.frames[0];

        // There must be exactly one FATAL entry, and the first stack frame must appear on the line
        // right after its summary.
        EXPECT_EQ(count(o.log, " [FATAL] "), 1u);
        EXPECT_NE(o.log.find("Z [FATAL] " + c.summary + "\n" + p.frames[0] + "\n"),
                  std::string::npos);
        // The recent activity is the end of the log: the launch entry, the crash entry, and the
        // empty piece after the last line feed, or the last 100 of these pieces.
        std::vector<std::string> pieces = split(o.log);
        if (pieces.size() > 100) {
            pieces.erase(pieces.begin(), pieces.end() - 100);
        }
        EXPECT_EQ(p.recent, pieces);
        EXPECT_NE(o.log.find("Z [INFO] Velmo launched, v"), std::string::npos);

        // The report file may be read only by its owner (0600), and the pending folder is 0700.
        struct stat st {};
        ASSERT_EQ(
            ::stat((dir.file("data/velmo/CrashReports/pending/") + o.reports[0].name).c_str(), &st),
            0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        ASSERT_EQ(::stat(dir.file("data/velmo/CrashReports/pending").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
}

TEST(CrashCapture, UncaughtExceptionLeavesItsReportThenItsAbortsReport) {
    TempDir dir;
    const Outcome o = crash(dir, "throw");
    // An uncaught exception ends in abort. The exception's report is therefore written first and
    // the SIGABRT report second, which is their order by name.
    EXPECT_EQ(o.signal, SIGABRT);
    ASSERT_EQ(o.reports.size(), 2u);
    const Parsed exception = parse(o.reports[0]);
    const Parsed abort = parse(o.reports[1]);
    EXPECT_EQ(exception.kind, "NSException");
    // The reason comes from outside: its line feed cannot start a line of its own.
    EXPECT_EQ(exception.summary, "Uncaught exception: std::runtime_error, site 1\\nsecond line");
    EXPECT_EQ(abort.kind, "Signal");
    EXPECT_EQ(abort.summary, "Fatal signal SIGABRT (6)");
    // Both start at the throw, not in the runtime's terminate or in abort.
    ASSERT_FALSE(exception.frames.empty());
    ASSERT_FALSE(abort.frames.empty());
    EXPECT_TRUE(exception.frames[0].starts_with("0   crash_helper + ")) << exception.frames[0];
    // Both reports share frame 0, the site of the throw.
    EXPECT_EQ(exception.frames[0], abort.frames[0]);
    EXPECT_EQ(count(o.log, " [FATAL] "), 2u);
}

TEST(CrashCapture, ExceptionWithoutAReasonEndsItsSummaryWithACommaAndASpace) {
    TempDir dir;
    const Outcome o = crash(dir, "throw-int");
    ASSERT_EQ(o.reports.size(), 2u);
    EXPECT_EQ(parse(o.reports[0]).summary, "Uncaught exception: int, ");
}

TEST(CrashCapture, OneSiteHasOneSignatureOnEveryRunAndTwoSitesHaveTwo) {
    for (const std::string kind : {"segv", "abort", "throw"}) {
        SCOPED_TRACE(kind);
        TempDir a, b, c;
        const Outcome first = crash(a, kind, "1");
        const Outcome again = crash(b, kind, "1");
        const Outcome other = crash(c, kind, "2");
        ASSERT_FALSE(first.reports.empty());
        ASSERT_FALSE(again.reports.empty());
        ASSERT_FALSE(other.reports.empty());
        // Two runs with the same site must give equal three-frame signatures, and a different site
        // must not. Each run has its own TempDir, so reports never mix.
        const auto siteOne = firstThree(parse(first.reports[0]));
        ASSERT_EQ(siteOne.size(), 3u);
        EXPECT_EQ(firstThree(parse(again.reports[0])), siteOne);
        EXPECT_NE(firstThree(parse(other.reports[0])), siteOne);
    }
}

TEST(CrashCapture, InvalidBytesInTheLogStillGiveAValidUtf8Report) {
    TempDir dir;
    const Outcome o = crash(dir, "bad-tail");
    ASSERT_EQ(o.reports.size(), 1u);
    // The helper damages the log before crashing, and the invalid bytes appear in the report as
    // question marks.
    EXPECT_FALSE(validUtf8(o.log)); // the log itself was damaged
    EXPECT_TRUE(validUtf8(o.reports[0].text));
    EXPECT_NE(o.reports[0].text.find("a line from an older build ?"
                                     "?( ends\n"),
              std::string::npos);
}

TEST(CrashCapture, ACrashEntryThatFillsTheLogRotatesItBeforeTheReport) {
    TempDir dir;
    const Outcome o = crash(dir, "full-log");
    ASSERT_EQ(o.reports.size(), 1u);
    // The crash entry fills the log, so the log is rotated to diagnostics.1.log before the report
    // is written. The report then finds no current log: zero recent lines, and nothing after the
    // rule.
    EXPECT_FALSE(fs::exists(o.logFolder + "/diagnostics.log"));
    const std::string rotated = readAll(o.logFolder + "/diagnostics.1.log");
    EXPECT_GT(rotated.size(), 1'000'000u);
    const Parsed p = parse(o.reports[0]);
    EXPECT_NE(rotated.find("Z [FATAL] Fatal signal SIGSEGV (11)\n" + p.frames[0] + "\n"),
              std::string::npos);
    EXPECT_TRUE(p.recent.empty());
    EXPECT_TRUE(o.reports[0].text.ends_with("(last 0 log lines)\n" + std::string(49, '-') + "\n"));
}

TEST(CrashCapture, TwoThreadsCrashingAtOnceLeaveOneReport) {
    TempDir dir;
    const Outcome o = crash(dir, "two-threads");
    EXPECT_EQ(o.signal, SIGSEGV);
    ASSERT_EQ(o.reports.size(), 1u);
    EXPECT_EQ(parse(o.reports[0]).summary, "Fatal signal SIGSEGV (11)");
    // Two threads faulting together still give a single report and a single FATAL line.
    EXPECT_EQ(count(o.log, " [FATAL] "), 1u);
}

// The built app itself, with a /run of its own as under the desktop tests: it asks the helper for
// its state as it starts, and must not reach one the machine runs.
TEST(CrashCapture, SigsegvSentToTheAppLeavesOneReportAndOneFatalLine) {
    // Skips unless a private /run can be set up. The app then starts through that runner, with
    // VELMO_EXE as its argument.
    VELMO_SKIP_WITHOUT_PRIVATE_RUN();
    TempDir dir;
    const pid_t pid = spawn(velmo::test::privateRunner().toStdString(), {VELMO_EXE}, dir);
    ASSERT_GT(pid, 0);
    // Wait for the launch entry and for the handler to be in place (the entry is queued just
    // before the handlers are installed).
    const std::string log = dir.file("state/velmo/diagnostics.log");
    // Reads the 64-bit hex SigCgt mask of caught signals from /proc, where bit n-1 stands for
    // signal n. So bit 10 shows that SIGSEGV (11) has a handler.
    auto catchesSegv = [pid] {
        const std::string status = readAll("/proc/" + std::to_string(pid) + "/status");
        const auto at = status.find("SigCgt:\t");
        return at != std::string::npos &&
               (std::stoull(status.substr(at + 8, 16), nullptr, 16) >> (SIGSEGV - 1) & 1) != 0;
    };
    // Polls every 20 ms for up to 20 s. On timeout the test goes on to the checks below anyway.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline &&
           (!fs::exists(log) || readAll(log).find("[INFO] Velmo launched") == std::string::npos ||
            !catchesSegv())) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Seen from inside the app: a mount namespace of its own, and no helper's socket in it.
    const std::string root = "/proc/" + std::to_string(pid);
    // Different mount-namespace links show the app runs in a namespace of its own. The protocol
    // socket path must not exist inside its root.
    EXPECT_NE(fs::read_symlink(root + "/ns/mnt"), fs::read_symlink("/proc/self/ns/mnt"));
    EXPECT_FALSE(fs::exists(root + "/root" + std::string(velmo::protocol::kSocketPath)));
    ::kill(pid, SIGSEGV);
    const Outcome o = collect(pid, dir);
    EXPECT_EQ(o.signal, SIGSEGV);
    ASSERT_EQ(o.reports.size(), 1u);
    const Parsed p = parse(o.reports[0]);
    EXPECT_EQ(p.summary, "Fatal signal SIGSEGV (11)");
    EXPECT_FALSE(p.frames.empty());
    EXPECT_EQ(count(o.log, " [FATAL] "), 1u);
    EXPECT_EQ(count(o.log, " [INFO] Velmo launched, "), 1u);
}

TEST(CrashCapture, InstallWithoutUsableFoldersLeavesTheAppRunningAndUninstallsCleanly) {
    TempDir dir;
    // Plain files stand where the state and data folders belong, so neither the log folder nor the
    // reports folder can be created.
    dir.write("state", "a file where the log folder's parent should be");
    dir.write("data", "and another");
    velmo::runtime::ManualScheduler scheduler;
    velmo::platform::FakeDesktop desktop;
    velmo::diagnostics::Diagnostics::Options options;
    options.logFolder = dir.file("state/velmo");
    options.crashReportsFolder = dir.file("data/velmo/CrashReports");
    {
        velmo::diagnostics::Diagnostics d(scheduler, desktop, options);
        d.install();
        d.log(velmo::diagnostics::Diagnostics::kInfo, "still here");
        d.flush();
        // Capture still counts as installed, with a siginfo handler on SIGSEGV, even though
        // nothing can be written.
        EXPECT_TRUE(d.crashCaptureInstalled());
        struct sigaction current {};
        ::sigaction(SIGSEGV, nullptr, &current);
        EXPECT_TRUE(current.sa_flags & SA_SIGINFO);
    }
    // Gone with its owner: the handlers it replaced are back.
    struct sigaction current {};
    ::sigaction(SIGSEGV, nullptr, &current);
    // After destruction SIGSEGV is back to the default action it had before install().
    EXPECT_FALSE(current.sa_flags & SA_SIGINFO);
    EXPECT_EQ(current.sa_handler, SIG_DFL);
}

TEST(CrashCapture, EveryFatalSignalIsCaughtOnTheSignalStackAndGivenBackAfterwards) {
    // A bus error (a mapped file cut short under the reader) must be caught like a segfault;
    // each signal starts with a handler of the app's own that must come back afterwards.
    const int fatal[] = {SIGABRT, SIGILL, SIGSEGV, SIGBUS, SIGFPE, SIGTRAP};
    // Each fatal signal is first set to SIG_IGN and its old action saved. This lets the test check
    // afterwards that Diagnostics put back what it found, then restore the originals.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction before[std::size(fatal)]{};
    for (std::size_t i = 0; i < std::size(fatal); ++i) {
        ASSERT_EQ(::sigaction(fatal[i], &ignore, &before[i]), 0);
    }
    TempDir dir;
    velmo::runtime::ManualScheduler scheduler;
    velmo::platform::FakeDesktop desktop;
    velmo::diagnostics::Diagnostics::Options options;
    options.logFolder = dir.file("state/velmo");
    options.crashReportsFolder = dir.file("data/velmo/CrashReports");
    {
        velmo::diagnostics::Diagnostics d(scheduler, desktop, options);
        d.install();
        ASSERT_TRUE(d.crashCaptureInstalled());
        for (int s : fatal) {
            SCOPED_TRACE(velmo::diagnostics::Diagnostics::signalName(s));
            struct sigaction current {};
            ::sigaction(s, nullptr, &current);
            // SA_ONSTACK runs the handler on the alternate signal stack, which lets it run even
            // when the faulting thread's own stack is used up.
            EXPECT_EQ(current.sa_flags & (SA_SIGINFO | SA_ONSTACK), SA_SIGINFO | SA_ONSTACK);
            EXPECT_NE(current.sa_sigaction, nullptr);
            // A second fatal signal inside the handler must not re-enter it.
            for (int other : fatal) {
                EXPECT_EQ(sigismember(&current.sa_mask, other), 1) << other;
            }
        }
    }
    for (std::size_t i = 0; i < std::size(fatal); ++i) {
        SCOPED_TRACE(velmo::diagnostics::Diagnostics::signalName(fatal[i]));
        struct sigaction current {};
        ::sigaction(fatal[i], &before[i], &current);
        EXPECT_FALSE(current.sa_flags & SA_SIGINFO);
        EXPECT_EQ(current.sa_handler, SIG_IGN);
    }
}
