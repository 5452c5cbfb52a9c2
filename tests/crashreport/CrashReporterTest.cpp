/*
 * Checks how the reporter lists, suppresses and locates pending reports. Reports are written into
 * the fixture's pending folder with put and read back through pendingReports, whose entries carry
 * a path, a time, a summary, the full text and a signature. A report's time comes from its file
 * name when that parses and from the file's modification time otherwise; the list is sorted oldest
 * first, with equal times ordered by file name. Suppressed signatures live in the defaults under
 * the reporter's key, so the tests can seed that array and read it back.
 */
#include "tests/crashreport/ReporterFixture.h"
#include "tests/support/FifoPartner.h"
#include "tests/support/LogCapture.h"

#include <unistd.h>

namespace {

using namespace velmo::crashreport;
using namespace velmo::crashreport::test;
using velmo::test::LogCapture;
namespace fs = std::filesystem;

using CrashReporterTest = ReporterFixture;

// Times as milliseconds since 1970, so a failure prints them readably.
std::int64_t millis(ReportTime t) {
    // ReportTime counts milliseconds here, so the raw count is the millisecond value.
    return t.time_since_epoch().count();
}

TEST_F(CrashReporterTest, ListsReportFilesOldestFirstAndNothingElse) {
    // 23:59:59.999 on the last day of 2024 is one millisecond before 2025, the oldest time in the
    // folder.
    const std::string first = put("2024-12-31T23-59-59.999Z.txt", reportText("first", "0 x"));
    put("2025-03-04T05-06-07.890Z.txt", reportText("equal, by name", "0 y"));
    // 06:06 at +01:00 is 05:06 UTC, the same instant as the file above; the name decides their
    // order.
    put("2025-03-04T06-06-07.890+01-00.txt", reportText("equal, by zone", "0 z"));
    // The name holds no timestamp, so the modification time set here is the report's time.
    setModified(put("notes.txt", reportText("equal, by modification", "0 y")), kCrashTime);
    // A name without a fraction does not parse, so this file also falls back to its modification
    // time, a day later than the others.
    setModified(put("2025-03-04T05-06-07Z.txt", reportText("no fraction", "0 w")),
                kCrashTime + 24h);
    // None of these is a report, and none may hold the listing up.
    const std::vector<std::string> ignored = {
        put(".hidden.txt", reportText("hidden", "0 h")),
        put("a.log", reportText("log", "0 l")),
        put("b.TXT", reportText("upper case", "0 u")),
        put("truncated.txt", "Summary\n-------\ncut \xE2\x82"),
        put("overlong.txt", "Summary\n-------\n\xC0\xAF"),
        put("surrogate.txt", "Summary\n-------\n\xED\xA0\x80"),
        dir.file("CrashReports/pending/link.txt"),
        dir.file("CrashReports/pending/pipe.txt"),
        dir.file("CrashReports/pending/folder.txt"),
    };
    // The link points at a well-formed report outside the folder; it still must not be listed.
    ASSERT_EQ(::symlink(dir.write("elsewhere.txt", reportText("linked", "0 k")).c_str(),
                        ignored[6].c_str()),
              0);
    // Opening a named pipe for reading blocks until a writer appears, so the listing runs through
    // the helper that checks it finishes with no writer.
    ASSERT_TRUE(velmo::test::makeFifo(ignored[7]));
    fs::create_directory(ignored[8]);

    LogCapture log; // the files left out are named at debug level
    std::vector<PendingReport> reports;
    ASSERT_TRUE(velmo::test::finishesWithoutAPartner(ignored[7],
                                                     [&] { reports = reporter.pendingReports(); }));

    std::vector<std::pair<std::string, std::int64_t>> listed;
    for (const auto& r : reports) {
        listed.emplace_back(r.summary, millis(r.timestamp));
    }
    const ReportTime lastOf2024 =
        ReportTime(std::chrono::sys_days{std::chrono::year(2025) / 1 / 1}) - 1ms;
    const std::vector<std::pair<std::string, std::int64_t>> expected = {
        {"first", millis(lastOf2024)},
        {"equal, by name", millis(kCrashTime)},
        {"equal, by zone", millis(kCrashTime)},
        {"equal, by modification", millis(kCrashTime)},
        {"no fraction", millis(kCrashTime + 24h)},
    };
    EXPECT_EQ(listed, expected);
    // printf '%s' '0 x|' | sha256sum
    EXPECT_EQ(reports.at(0), (PendingReport{first, lastOf2024, "first", reportText("first", "0 x"),
                                            "55077490973e8230"}));
    for (const auto& path : ignored) {
        // symlink_status looks at the link itself, so this checks that none of the skipped
        // entries, link included, was removed.
        EXPECT_TRUE(fs::exists(fs::symlink_status(path))) << path;
    }
}

TEST_F(CrashReporterTest, SuppressedReportsStayPendingAndUnlisted) {
    put("2025-03-04T05-06-07.890Z.txt", reportText("one", "0 y"));
    put("2025-03-04T05-06-08.890Z.txt", reportText("two", "0 z"));
    put("2025-03-04T05-06-09.890Z.txt", reportText("three", "0 y"));
    put("2025-03-04T05-06-10.890Z.txt", reportText("four", "0 w"));
    // The seeded string hides report four, as the next listing shows, while the number in the
    // array hides nothing.
    defaults.set(std::string(CrashReporter::kSuppressedSignaturesKey),
                 velmo::runtime::DefaultsArray{"921cc7e515bad2e0", 7});
    EXPECT_EQ(listedNames(), (std::vector<std::string>{"2025-03-04T05-06-07.890Z.txt",
                                                       "2025-03-04T05-06-08.890Z.txt",
                                                       "2025-03-04T05-06-09.890Z.txt"}));
    LogCapture log;
    // Reports one and three share the frame "0 y", so the signature of the first hides both.
    const std::string ofY = reporter.pendingReports().front().signature;
    reporter.suppress(ofY);
    // The repeat call must not add a second copy to the stored array.
    reporter.suppress(ofY);

    EXPECT_EQ(listedNames(), (std::vector<std::string>{"2025-03-04T05-06-08.890Z.txt"}));
    // The stored array keeps the seeded string, gains the new signature once, and loses the
    // number.
    EXPECT_EQ(defaults.array(std::string(CrashReporter::kSuppressedSignaturesKey)),
              (velmo::runtime::DefaultsArray{"57c6d6f7fd4374b9", "921cc7e515bad2e0"}));
    EXPECT_TRUE(log.contains("Suppressed crash signature 57c6d6f7fd4374b9"));
    // Suppression only hides reports; the files stay in pending.
    EXPECT_TRUE(fs::exists(pendingFolder + "/2025-03-04T05-06-07.890Z.txt"));
    EXPECT_TRUE(fs::exists(pendingFolder + "/2025-03-04T05-06-09.890Z.txt"));
}

// The reporter calls its folder lambda on each use instead of keeping the first answer, so
// changing pendingFolder redirects the next calls.
TEST_F(CrashReporterTest, FolderIsAskedForOnEveryUse) {
    LogCapture log;
    // A pending folder that does not exist lists nothing and logs nothing.
    EXPECT_TRUE(reporter.pendingReports().empty()); // not there yet
    EXPECT_TRUE(log.lines.empty());
    dir.write("elsewhere/pending/2025-03-04T05-06-07.890Z.txt", reportText("moved", "0 a"));
    pendingFolder = dir.file("elsewhere/pending/");
    const PendingReport report = only();
    EXPECT_EQ(report.summary, "moved");
    // Archive folders are siblings of whichever pending folder is current, here under elsewhere;
    // the trailing slash on the folder path does not change that.
    reporter.archive(report, CrashReporter::kDismissed);
    EXPECT_TRUE(fs::exists(dir.file("elsewhere/dismissed/2025-03-04T05-06-07.890Z.txt")));
}

} // namespace
