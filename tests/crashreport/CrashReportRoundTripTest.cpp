// Reports written by the real crash capture, read back by the crash reporter. The writer runs in
// a child that dies of each crash, with its XDG folders in a temporary folder.

#include "crashreport/CrashReporter.h"
#include "diagnostics/Diagnostics.h"
#include "platform/fake/FakeClipboard.h"
#include "platform/fake/FakeDesktop.h"
#include "runtime/ManualScheduler.h"
#include "runtime/UserDefaults.h"
#include "runtime/XdgPaths.h"
#include "tests/support/TempDir.h"

#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

namespace {

using velmo::crashreport::CrashReporter;
using velmo::crashreport::PendingReport;
using velmo::crashreport::ReportTime;
using velmo::test::TempDir;

// Points home and the XDG state, data and config folders into the temporary folder, and the
// runtime dir at its root. The child and the in-process reader both use this map, so they agree on
// where reports live.
std::map<std::string, std::string> folderEnvironment(const TempDir& dir) {
    return {{"HOME", dir.path()},
            {"XDG_STATE_HOME", dir.file("state")},
            {"XDG_DATA_HOME", dir.file("data")},
            {"XDG_CONFIG_HOME", dir.file("config")},
            {"XDG_RUNTIME_DIR", dir.path()}};
}

// Runs the helper until it dies; returns the signal that ended it (0 if it exited).
int crash(const TempDir& dir, const std::string& kind, const std::string& site) {
    // CRASH_HELPER is a macro naming the helper executable. Its arguments name the kind of crash
    // and a site number.
    std::vector<std::string> args = {CRASH_HELPER, kind, site};
    // The child gets only this environment, not the test's own: an offscreen Qt platform, a fixed
    // PATH, and the folders.
    std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen", "PATH=/usr/bin:/bin"};
    for (const auto& [name, value] : folderEnvironment(dir)) {
        env.push_back(name + "=" + value);
    }
    std::vector<char*> argv, envp;
    for (auto& a : args) {
        // argv and envp point into the strings of `args` and `env`, which must stay unchanged
        // until posix_spawn returns.
        argv.push_back(a.data());
    }
    for (auto& e : env) {
        envp.push_back(e.data());
    }
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    // A core limit of zero is inherited by the child, so the deliberate crashes leave no dumps.
    // The limit also stays set for the rest of the test process.
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stderr goes to /dev/null, so crash output stays out of the test log.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        ADD_FAILURE() << "cannot start " << args[0];
        // Returning 0 also makes the caller's EXPECT_NE fail.
        return 0;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A normal exit returns 0 whatever its exit code.
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

// The report's own "Timestamp:" line, read without the reporter's parser.
std::optional<ReportTime> timestampLine(const std::string& body) {
    // The pattern needs exactly three spaces after the colon and eight conversions, ending in the
    // zone letter Z. Any other shape gives nullopt, and the comparison with r.timestamp then
    // fails.
    const std::size_t at = body.find("\nTimestamp:   ");
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
    char zone = 0;
    if (at == std::string::npos ||
        std::sscanf(body.c_str() + at, "\nTimestamp:   %4d-%2d-%2dT%2d:%2d:%2d.%3d%c", &y, &mo, &d,
                    &h, &mi, &s, &ms, &zone) != 8 ||
        zone != 'Z') {
        return std::nullopt;
    }
    // Builds the time as a calendar day plus hours, minutes, seconds and milliseconds, the same
    // millisecond precision as the line itself.
    const std::chrono::sys_days day{std::chrono::year(y) / mo / d};
    return ReportTime(day) + std::chrono::hours(h) + std::chrono::minutes(mi) +
           std::chrono::seconds(s) + std::chrono::milliseconds(ms);
}

TEST(CrashReportRoundTrip, WritersReportsListOldestFirstWithTheirSitesSignatures) {
    TempDir dir;
    // Five runs: two at segv site 1, one at segv site 2, one uncaught exception, and one bad-tail
    // run.
    const std::pair<std::string, std::string> crashes[] = {
        {"segv", "1"}, {"segv", "1"}, {"segv", "2"}, {"throw", "1"}, {"bad-tail", "1"}};
    for (const auto& [kind, site] : crashes) {
        // Every helper run must end by a signal.
        EXPECT_NE(crash(dir, kind, site), 0) << kind;
    }

    // The folder as the app finds it: from the same environment, through the diagnostics log.
    const auto env = folderEnvironment(dir);
    // XdgPaths reads the same map instead of the process environment.
    const velmo::runtime::XdgPaths paths([&env](const char* name) -> std::optional<std::string> {
        const auto it = env.find(name);
        return it == env.end() ? std::nullopt : std::optional<std::string>(it->second);
    });
    velmo::runtime::ManualScheduler scheduler;
    velmo::platform::FakeDesktop desktop;
    velmo::diagnostics::Diagnostics diagnostics(scheduler, desktop,
                                                velmo::diagnostics::Diagnostics::optionsFor(paths));
    velmo::runtime::MemoryDefaults defaults;
    velmo::platform::FakeClipboard clipboard;
    // The reporter reads the pending folder that the diagnostics object derives from these paths.
    const CrashReporter reporter(CrashReporter::pendingFolderOf(diagnostics), defaults, desktop,
                                 clipboard, scheduler, {"help@velmo.test", "1.2", "7"});

    const std::vector<PendingReport> reports = reporter.pendingReports();
    std::vector<std::string> summaries;
    for (const auto& r : reports) {
        summaries.push_back(r.summary);
        EXPECT_EQ(timestampLine(r.body), r.timestamp) << r.path;
    }
    // Five runs give six reports. The exception summary keeps its line break escaped as a
    // backslash and an n, so each summary stays on one line.
    EXPECT_EQ(summaries, (std::vector<std::string>{
                             "Fatal signal SIGSEGV (11)",
                             "Fatal signal SIGSEGV (11)",
                             "Fatal signal SIGSEGV (11)",
                             "Uncaught exception: std::runtime_error, site 1\\nsecond line",
                             "Fatal signal SIGABRT (6)",
                             "Fatal signal SIGSEGV (11)",
                         }));
    ASSERT_EQ(reports.size(), 6u);
    // Timestamps must rise strictly, so no two reports may share a millisecond.
    for (std::size_t i = 1; i < reports.size(); ++i) {
        EXPECT_LT(reports[i - 1].timestamp, reports[i].timestamp);
    }
    // The same crash kind at the same site gives the same signature, and a different site gives
    // another.
    EXPECT_EQ(reports[1].signature, reports[0].signature);
    EXPECT_NE(reports[2].signature, reports[0].signature);
    // Damaged bytes in the quoted log change nothing about where the crash was.
    EXPECT_EQ(reports[5].signature, reports[0].signature);
    EXPECT_NE(reports[0].signature, "e3b0c44298fc1c14"); // a stack was found at all
}

} // namespace
