/*
 * Tests DiagnosticsLog, which appends timestamped entries, rotates the log once it is over its
 * limit and reads back recent lines. It also tests the Diagnostics object, built over a
 * ManualScheduler and a FakeDesktop. Entries passed to log() are written on flush() with the wall
 * time of the log() call. The report field strings and the hardware model, read below a fake root,
 * are checked, along with revealing the log and naming crash reports by time. The last tests show
 * that a folder that cannot be created, or a FIFO where the log should be, leaves every call
 * returning. The fixture places every folder inside a fresh TempDir.
 */
#include "diagnostics/Diagnostics.h"
#include "platform/fake/FakeDesktop.h"
#include "runtime/Log.h"
#include "runtime/ManualScheduler.h"
#include "tests/support/FifoPartner.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

using velmo::diagnostics::CrashTime;
using velmo::diagnostics::Diagnostics;
using velmo::diagnostics::DiagnosticsLog;
using velmo::test::readAll;
using velmo::test::TempDir;
namespace fs = std::filesystem;

namespace {

const CrashTime kTime{1741064767, 890}; // 2025-03-04T05:06:07.890Z

// The time, " [INFO] " and the line feed take 33 bytes, so entryOfSize(600) holds 567 'x'. total
// must be at least 33 or the unsigned subtraction wraps.
std::string entryOfSize(std::size_t total) {
    // "<24-char time> [INFO] " is 32 bytes, then the message and a line feed.
    return std::string(total - 33, 'x');
}

// Every folder, and the sysRoot that hardwareModel reads below, lies inside the test's own
// TempDir.
struct DiagnosticsFixture : ::testing::Test {
    TempDir dir;
    velmo::runtime::ManualScheduler scheduler;
    velmo::platform::FakeDesktop desktop;

    Diagnostics::Options options() const {
        Diagnostics::Options o;
        o.logFolder = dir.file("state/velmo");
        o.crashReportsFolder = dir.file("data/velmo/CrashReports");
        o.version = "1.0.0";
        o.build = "42";
        o.sysRoot = dir.file("root");
        o.osRelease = "6.1.0-18-amd64";
        return o;
    }
};

} // namespace

// The log folder is created including its missing parents; the folder gets mode 0700 and the log
// file 0600.
TEST(DiagnosticsLog, FirstEntryCreatesTheFileWithThatEntryAlone) {
    TempDir dir;
    DiagnosticsLog log(dir.file("a/b"));
    log.append("INFO", "Velmo launched, v1 (build 2)", kTime);
    EXPECT_EQ(readAll(log.file()),
              "2025-03-04T05:06:07.890Z [INFO] Velmo launched, v1 (build 2)\n");
    struct stat st {};
    ASSERT_EQ(::stat(log.file().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(dir.file("a/b").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// Rotation happens only when a write goes past the limit; 1000 bytes against a limit of 1000
// stays. The "x" entry, 32 + 1 + 1 = 34 bytes, is appended first, and then the 1034-byte file
// replaces the older copy. No current log exists until the next append.
TEST(DiagnosticsLog, RotatesOnlyOnceTheLimitIsPassed) {
    TempDir dir;
    DiagnosticsLog log(dir.path(), 1000);
    dir.write("diagnostics.1.log", "older copy\n");
    log.append("INFO", entryOfSize(600), kTime);
    log.append("INFO", entryOfSize(400), kTime); // exactly 1000 bytes: stays
    EXPECT_EQ(fs::file_size(log.file()), 1000u);
    EXPECT_EQ(readAll(log.rotatedFile()), "older copy\n");

    log.append("WARN", "x", kTime); // crosses the limit: lands first, then the file moves
    EXPECT_FALSE(fs::exists(log.file()));
    const std::string rotated = readAll(log.rotatedFile());
    EXPECT_EQ(rotated.size(), 1000u + 34u);
    EXPECT_TRUE(rotated.ends_with("[WARN] x\n"));

    log.append("INFO", "fresh", kTime);
    EXPECT_EQ(readAll(log.file()), "2025-03-04T05:06:07.890Z [INFO] fresh\n");
}

// A missing file gives no lines, but an empty file gives one empty line. A final line feed adds a
// trailing "" piece, so the last two pieces are "three" and "".
TEST(DiagnosticsLog, RecentLinesAreTheLastPiecesWithInvalidBytesRepaired) {
    TempDir dir;
    DiagnosticsLog log(dir.path());
    EXPECT_TRUE(log.recentLines(100).empty()); // no file
    dir.write("diagnostics.log", "");
    EXPECT_EQ(log.recentLines(100), std::vector<std::string>{""});
    dir.write("diagnostics.log", "one\ntw\xffo\nthree\n");
    EXPECT_EQ(log.recentLines(100), (std::vector<std::string>{"one", "tw?o", "three", ""}));
    EXPECT_EQ(log.recentLines(2), (std::vector<std::string>{"three", ""}));
}

// A message keeps its inner line feeds and gets exactly one line feed at the end. The \xc3 before
// "(" lacks its continuation byte and becomes '?'.
TEST(DiagnosticsLog, MessagesKeepTheirLineFeedsButNeverWriteInvalidUtf8) {
    EXPECT_EQ(DiagnosticsLog::entryText("FATAL", "summary\n0   velmo + 0x1", kTime),
              "2025-03-04T05:06:07.890Z [FATAL] summary\n0   velmo + 0x1\n");
    EXPECT_EQ(DiagnosticsLog::entryText("WARN", "bad \xc3(", kTime),
              "2025-03-04T05:06:07.890Z [WARN] bad ?(\n");
}

// The sink is swapped for this test and put back at the end so later tests see the previous one.
// log() only queues, and flush() writes. The second entry shows .891 because the time is taken at
// the log() call.
TEST_F(DiagnosticsFixture, LogQueuesEntriesInOrderWithTheTimeOfTheCall) {
    std::vector<std::string> journal;
    auto previous = velmo::runtime::Log::setSink(
        [&](velmo::runtime::LogLevel, std::string_view category, std::string_view message) {
            journal.push_back(std::string(category) + " " + std::string(message));
        });
    Diagnostics d(scheduler, desktop, options());
    scheduler.setWallNow(std::chrono::system_clock::time_point(
        std::chrono::milliseconds(kTime.seconds * 1000 + kTime.millis)));
    d.log(Diagnostics::kInfo, "first");
    scheduler.setWallNow(scheduler.wallNow() + std::chrono::milliseconds(1));
    d.log(Diagnostics::kWarn, "Update check failed: timed out");
    d.flush();
    EXPECT_EQ(readAll(d.logFile()), "2025-03-04T05:06:07.890Z [INFO] first\n"
                                    "2025-03-04T05:06:07.891Z [WARN] Update check failed: "
                                    "timed out\n");
    // Each entry also goes to the journal, as "<LEVEL>: <message>".
    EXPECT_EQ(journal,
              (std::vector<std::string>{"diagnostics INFO: first",
                                        "diagnostics WARN: Update check failed: timed out"}));
    velmo::runtime::Log::setSink(previous);
}

TEST_F(DiagnosticsFixture, FieldValues) {
    // A missing version or build shows as '?'.
    EXPECT_EQ(Diagnostics::appVersionString("1.0.0", "42"), "v1.0.0 (build 42)");
    EXPECT_EQ(Diagnostics::appVersionString("", "42"), "v? (build 42)");
    EXPECT_EQ(Diagnostics::appVersionString("1.0.0", ""), "v1.0.0 (build ?)");

    // Only the leading numbers before any other text count, and missing parts become 0: "6.1-rc2"
    // gives 6.1.0 and "5" gives 5.0.0. A release with no leading number gives 0.0.0.
    for (auto [release, text] :
         std::vector<std::pair<std::string, std::string>>{{"6.1.0-18-amd64", "6.1.0"},
                                                          {"6.18.44-fc-v1782", "6.18.44"},
                                                          {"6.1-rc2", "6.1.0"},
                                                          {"5", "5.0.0"},
                                                          {"", "0.0.0"},
                                                          {"weird", "0.0.0"}}) {
        EXPECT_EQ(Diagnostics::macOSVersionString(release), text) << release;
    }

    struct Sig {
        int number;
        std::string name;
    };
    // Names outside this list come back as "signal N", as 10 does here.
    for (const auto& s : std::vector<Sig>{{SIGILL, "SIGILL"},
                                          {SIGTRAP, "SIGTRAP"},
                                          {SIGABRT, "SIGABRT"},
                                          {SIGBUS, "SIGBUS"},
                                          {SIGFPE, "SIGFPE"},
                                          {SIGSEGV, "SIGSEGV"},
                                          {10, "signal 10"}}) {
        EXPECT_EQ(Diagnostics::signalName(s.number), s.name);
    }
}

// The DMI product name wins over the device-tree model, and a trailing NUL or line feed is
// dropped. The tab is escaped and \xff becomes '?'. A DMI file holding only a line feed counts as
// empty, so the device-tree model is used again.
TEST_F(DiagnosticsFixture, HardwareModelFromDmiElseDeviceTreeElseUnknown) {
    const std::string root = dir.file("root");
    EXPECT_EQ(Diagnostics::hardwareModel(root), "unknown");
    dir.write("root/proc/device-tree/model", std::string("Raspberry Pi 4 Model B\0", 23));
    EXPECT_EQ(Diagnostics::hardwareModel(root), "Raspberry Pi 4 Model B");
    dir.write("root/sys/class/dmi/id/product_name", "ThinkPad\tX1 \xff\n");
    EXPECT_EQ(Diagnostics::hardwareModel(root), "ThinkPad\\tX1 ?");
    dir.write("root/sys/class/dmi/id/product_name", "\n");
    EXPECT_EQ(Diagnostics::hardwareModel(root), "Raspberry Pi 4 Model B");
}

// A missing log is created empty before being shown; an existing one is left as it is.
TEST_F(DiagnosticsFixture, RevealCreatesAnEmptyLogAndShowsIt) {
    Diagnostics d(scheduler, desktop, options());
    d.revealLogInFinder();
    EXPECT_EQ(desktop.revealed, std::vector<std::string>{d.logFile()});
    EXPECT_TRUE(fs::exists(d.logFile()));
    EXPECT_EQ(fs::file_size(d.logFile()), 0u);

    dir.write("state/velmo/diagnostics.log", "kept\n");
    d.revealLogInFinder();
    EXPECT_EQ(readAll(d.logFile()), "kept\n");
}

// Both reports fall in the same millisecond, .999. The second takes the next free millisecond,
// 08.000, instead of overwriting the first. "last 2 log lines" counts the hello line and the empty
// piece after its line feed.
TEST_F(DiagnosticsFixture, SameMillisecondReportsGetTwoFilesNotOne) {
    Diagnostics d(scheduler, desktop, options());
    scheduler.setWallNow(std::chrono::system_clock::time_point(
        std::chrono::milliseconds(kTime.seconds * 1000 + 999)));
    dir.write("state/velmo/diagnostics.log", "2025-03-04T05:06:07.999Z [INFO] hello\n");
    d.writeCrashReport("NSException", "Uncaught exception: std::logic_error, a", "0   x + 0x1");
    d.writeCrashReport("Signal", "Fatal signal SIGABRT (6)", "0   x + 0x1");

    const std::string first = readAll(d.pendingReportsFolder() + "/2025-03-04T05-06-07.999Z.txt");
    const std::string second = readAll(d.pendingReportsFolder() + "/2025-03-04T05-06-08.000Z.txt");
    EXPECT_NE(first.find("Timestamp:   2025-03-04T05:06:07.999Z\n"), std::string::npos);
    EXPECT_NE(first.find("Crash kind:  NSException\n"), std::string::npos);
    EXPECT_NE(second.find("Timestamp:   2025-03-04T05:06:08.000Z\n"), std::string::npos);
    EXPECT_NE(second.find("Crash kind:  Signal\n"), std::string::npos);
    EXPECT_TRUE(second.ends_with("Recent activity (last 2 log lines)\n" + std::string(49, '-') +
                                 "\n2025-03-04T05:06:07.999Z [INFO] hello\n"));
    EXPECT_EQ(std::distance(fs::directory_iterator(d.pendingReportsFolder()), {}), 2);
}

// A plain file at "state" blocks every folder below it. The entry is lost without an error,
// recentLines finds nothing, and the reveal request still reaches the desktop.
TEST_F(DiagnosticsFixture, AFolderThatCannotBeCreatedLeavesTheAppRunning) {
    // A file where the log folder should be: nothing can be created below it.
    dir.write("state", "not a folder");
    Diagnostics d(scheduler, desktop, options());
    d.log(Diagnostics::kInfo, "lost");
    d.flush();
    EXPECT_TRUE(d.recentLines(100).empty());
    d.revealLogInFinder(); // still asks, and the app goes on
    EXPECT_EQ(desktop.revealed.size(), 1u);
}

// Someone may leave a FIFO where the log goes; nothing that writes, reads, shows or quotes the
// log may wait for its other end.
TEST_F(DiagnosticsFixture, AFifoInPlaceOfTheLogHoldsNothingUp) {
    // The folder and the FIFO exist before any call. Afterwards nothing was read, the reveal was
    // still asked for, one report was written, and the FIFO is still there, not replaced by a
    // regular file.
    Diagnostics d(scheduler, desktop, options());
    fs::create_directories(dir.file("state/velmo"));
    ASSERT_TRUE(velmo::test::makeFifo(d.logFile()));
    std::vector<std::string> recent{"not read"};
    EXPECT_TRUE(velmo::test::finishesWithoutAPartner(d.logFile(), [&] {
        d.log(Diagnostics::kInfo, "lost");
        d.flush();
        d.revealLogInFinder();
        recent = d.recentLines(100);
        d.writeCrashReport("Signal", "Fatal signal SIGABRT (6)", "0   x + 0x1");
    }));
    EXPECT_TRUE(recent.empty());
    EXPECT_EQ(desktop.revealed, std::vector<std::string>{d.logFile()});
    EXPECT_EQ(std::distance(fs::directory_iterator(d.pendingReportsFolder()), {}), 1);
    EXPECT_TRUE(fs::is_fifo(d.logFile()));
}
