/*
 * Provides the shared fixture for the crash reporter tests: a temporary folder holding
 * CrashReports/pending, in-memory defaults, a scripted desktop, a fake clipboard and a manual
 * scheduler, all handed to one CrashReporter with fixed mail settings. The reporter gets its
 * folder from a lambda that reads pendingFolder, so a test that reassigns that member redirects
 * later calls. Helpers write reports into the pending folder, build paths in sibling folders and
 * read the listing back. reportText and setModified prepare report content and modification times.
 */
#pragma once

#include "crashreport/CrashReporter.h"
#include "platform/Desktop.h"
#include "platform/fake/FakeClipboard.h"
#include "runtime/ManualScheduler.h"
#include "runtime/UserDefaults.h"
#include "tests/support/TempDir.h"

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace velmo::crashreport::test {

using namespace std::chrono_literals;

inline const std::chrono::sys_days kMarch4{std::chrono::year(2025) / 3 / 4};
inline const ReportTime kCrashTime = ReportTime(kMarch4) + 5h + 6min + 7s + 890ms;

// Opens links up to a length; records every attempt.
class ScriptedDesktop final : public platform::Desktop {
public:
    bool openUrl(const std::string& url) override {
        tried.push_back(url);
        // The default npos accepts every link, while 0 refuses every link, since none is empty.
        return url.size() <= longestOpened;
    }
    // Revealing a file always fails in these tests.
    bool revealFile(const std::string&) override { return false; }

    std::size_t longestOpened = std::string::npos;
    std::vector<std::string> tried;
};

// A report in the writer's layout, reduced to what the reader looks at.
inline std::string reportText(const std::string& summary, const std::string& frame) {
    // Crash kind, Summary and Stack trace are the parts the reader uses, and the trailing
    // recent-activity heading ends the stack; with frame "0 x" the stack lines are "0 x" and "".
    return "Crash kind:  Signal\n\nSummary\n-------\n" + summary +
           "\n\nStack trace\n-----------\n" + frame + "\n\nRecent activity (last 1 log lines)\n" +
           std::string(49, '-') + "\n";
}

inline void setModified(const std::string& path, ReportTime t) {
    const auto ms = t.time_since_epoch().count();
    // Splits milliseconds into seconds and nanoseconds: 1741064767890 becomes 1741064767 s and
    // 890,000,000 ns.
    const timespec when{ms / 1000, (ms % 1000) * 1'000'000};
    const timespec times[2] = {when, when};
    // Access and modification times get the same value, and a symbolic link's own times are set
    // instead of its target's.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// A reporter over a pending folder in a fresh temporary folder, with fakes for the rest.
class ReporterFixture : public ::testing::Test {
protected:
    ReporterFixture() {
        // A fixed wall time keeps the tests off the real clock.
        scheduler.setWallNow(std::chrono::sys_days{std::chrono::year(2030) / 1 / 1});
    }

    // Writes a file into the pending folder; returns its path.
    std::string put(const std::string& name, const std::string& bytes) {
        return dir.write("CrashReports/pending/" + name, bytes);
    }
    std::string inFolder(const std::string& folder, const std::string& name) const {
        return dir.file("CrashReports/" + folder + "/" + name);
    }
    std::vector<std::string> listedNames() const {
        std::vector<std::string> names;
        for (const auto& r : reporter.pendingReports()) {
            names.push_back(std::filesystem::path(r.path).filename().string());
        }
        return names;
    }
    PendingReport only() const {
        const auto reports = reporter.pendingReports();
        EXPECT_EQ(reports.size(), 1u);
        // A failed size check is non-fatal, so an empty report is returned and the test can go on
        // to its own checks.
        return reports.empty() ? PendingReport{} : reports.front();
    }

    velmo::test::TempDir dir;
    // Members are built in declaration order, so dir exists before this path is taken from it, and
    // every fake exists before reporter is built.
    std::string pendingFolder = dir.file("CrashReports/pending");
    runtime::MemoryDefaults defaults;
    ScriptedDesktop desktop;
    platform::FakeClipboard clipboard;
    runtime::ManualScheduler scheduler;
    // The lambda reads pendingFolder at each call, not when the reporter is built.
    CrashReporter reporter{
        [this] { return pendingFolder; },           defaults, desktop, clipboard, scheduler,
        MailSettings{"help@velmo.test", "1.2", "7"}};
};

} // namespace velmo::crashreport::test
