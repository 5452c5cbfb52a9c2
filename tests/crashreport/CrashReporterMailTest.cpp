/*
 * Checks how the reporter mails a pending report and then files it. Each test drops one report
 * into the fixture's pending folder with put, takes it back with only(), and calls send or archive
 * on it. The scripted desktop records every link it is asked to open and accepts only those up to
 * its longestOpened length. The fake clipboard shows whether the report text was copied. Results
 * are read off the file system (which folder the report ends in, the mode of a new folder) and off
 * the log lines captured during the call.
 */
#include "tests/crashreport/ReporterFixture.h"
#include "tests/support/LogCapture.h"

#include <sys/stat.h>

namespace {

using namespace velmo::crashreport;
using namespace velmo::crashreport::test;
using velmo::test::LogCapture;
using velmo::test::readAll;
namespace fs = std::filesystem;

using CrashReporterMail = ReporterFixture;

// The name parses as a report timestamp, so the file is listed as a pending report; the table test
// deletes it after each row so the next put starts from an empty folder.
const std::string kName = "2025-03-04T05-06-07.890Z.txt";
// Worked by hand from the fixture's address, version and build.
const std::string kLinkStart =
    "mailto:help@velmo.test?subject=Velmo%20crash%20report,%20v1.2%20(build%207)&body=";
// The fallback link carries only the subject and a sentence, so its length stays fixed whatever
// the report holds; in the table it is well under 300 characters.
const std::string kShortLink =
    kLinkStart + "The%20crash%20report%20is%20on%20the%20clipboard.%20Paste%20it%20here.";

// A report body whose full mail link is `length` characters long.
std::string bodyForLinkOf(std::size_t length) {
    // The body is all 'a', which needs no percent-encoding, so the link is exactly the prefix plus
    // the body; asking for 2000 gives a body of 2000 minus the prefix length.
    return std::string(length - kLinkStart.size(), 'a');
}

// send returns true only when the full link opened: a link over 2,000 is never offered, a refused
// full link falls back to the clipboard and the short link, and the report moves to sent once
// either link opens.
TEST_F(CrashReporterMail, FullLinkUpToTheLimitElseTheClipboard) {
    const struct {
        const char* name;
        std::size_t linkLength;
        // npos lets the opener take any link, 300 takes the short link but not a 2000-character
        // one, and 0 refuses every link since no link is empty.
        std::size_t longestOpened;
        bool fullLink;
        std::vector<std::string> tried; // "full" stands for the full link
        bool onClipboard;
        const char* endsIn;
    } cases[] = {
        {"a link of exactly 2,000", 2000, std::string::npos, true, {"full"}, false, "sent"},
        {"one character more", 2001, std::string::npos, false, {kShortLink}, true, "sent"},
        {"the opener refuses the long link", 2000, 300, false, {"full", kShortLink}, true, "sent"},
        {"the opener refuses every link", 300, 0, false, {"full", kShortLink}, true, "pending"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture outlives the rows, so the desktop and clipboard are reset here, or one row's
        // attempts would show up in the next.
        desktop.tried.clear();
        desktop.longestOpened = c.longestOpened;
        clipboard = {};
        const std::string body = bodyForLinkOf(c.linkLength);
        put(kName, body);
        LogCapture log;

        EXPECT_EQ(reporter.send(only()), c.fullLink);

        std::vector<std::string> expected = c.tried;
        for (auto& link : expected) {
            // Only the placeholder is replaced; the short link is compared as written.
            link = link == "full" ? kLinkStart + body : link;
        }
        EXPECT_EQ(desktop.tried, expected);
        // The clipboard gets the report text itself, not a link.
        EXPECT_EQ(clipboard.text, c.onClipboard ? std::optional<std::string>(body) : std::nullopt);
        // The move keeps the report's bytes unchanged, whichever folder it lands in.
        EXPECT_EQ(readAll(inFolder(c.endsIn, kName)), body);
        if (std::string(c.endsIn) == "pending") {
            EXPECT_TRUE(log.contains("No mail link opened for crash report " + kName +
                                     "; it stays pending"));
            // Removing the file keeps only() seeing exactly one report in the next row.
            fs::remove(inFolder("pending", kName));
        } else {
            EXPECT_FALSE(fs::exists(inFolder("pending", kName)));
            fs::remove(inFolder("sent", kName));
        }
    }
}

// A build without a support address mails nothing: no mail client opens on a letter to nobody,
// nothing goes on the clipboard, and the report stays where it is.
TEST_F(CrashReporterMail, WithoutASupportAddressNothingIsSentAndTheReportStays) {
    // Same folder and fakes as the fixture's reporter, differing only in the empty address, so the
    // two canSend results below isolate that field.
    CrashReporter unaddressed{
        [this] { return pendingFolder; }, defaults, desktop, clipboard, scheduler,
        MailSettings{"", "1.2", "7"}};
    EXPECT_TRUE(reporter.canSend());
    EXPECT_FALSE(unaddressed.canSend());
    put(kName, "report\n");
    LogCapture log;
    EXPECT_FALSE(unaddressed.send(only()));
    EXPECT_TRUE(desktop.tried.empty());
    EXPECT_EQ(clipboard.text, std::nullopt);
    EXPECT_EQ(readAll(inFolder("pending", kName)), "report\n");
    EXPECT_TRUE(
        log.contains("No support address to mail crash report " + kName + " to; it stays pending"));
}

TEST_F(CrashReporterMail, FirstSendMakesAPrivateSentFolder) {
    put(kName, "report\n");
    EXPECT_TRUE(reporter.send(only()));
    // The sent folder does not exist before this send, so the mode checked is the one send gave it
    // when creating it: owner access only.
    struct stat st {};
    ASSERT_EQ(::stat(inFolder("sent", "").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(CrashReporterMail, ArchiveReplacesAFileOfTheSameName) {
    put(kName, "new\n");
    // The dismissed folder and a stale file of the report's name exist before archiving.
    dir.write("CrashReports/dismissed/" + kName, "old\n");
    reporter.archive(only(), CrashReporter::kDismissed);
    EXPECT_EQ(readAll(inFolder("dismissed", kName)), "new\n");
    // The move leaves no copy in pending.
    EXPECT_TRUE(reporter.pendingReports().empty());
}

// Three ways a move can fail: a plain file where the target folder goes, a non-empty folder where
// the report's file goes, and a folder name that climbs out.
TEST_F(CrashReporterMail, AMoveThatFailsIsLoggedAndTheReportStays) {
    put(kName, "report\n");
    // With a file named sent, the sent folder cannot be created or entered, which gives the "Not a
    // directory" error below.
    dir.write("CrashReports/sent", "a file where the folder should be\n");
    dir.write("CrashReports/dismissed/" + kName + "/kept", "a folder's own file\n");
    LogCapture log;

    // The mail link opened even though filing into sent then failed, so send still reports
    // success.
    EXPECT_TRUE(reporter.send(only())); // the mail went out; only the filing failed
    reporter.archive(only(), CrashReporter::kDismissed);
    // A folder name holding ".." is turned down before any move is tried, with its own message
    // instead of a system error.
    reporter.archive(only(), "../outside");

    // The first two lines end in the system's error text; the third ends in the reporter's own
    // reason.
    EXPECT_EQ(log.lines,
              (std::vector<std::string>{
                  "Failed to move crash report " + kName + " into sent: Not a directory",
                  "Failed to move crash report " + kName + " into dismissed: Is a directory",
                  "Failed to move crash report " + kName + " into ../outside: not a folder name"}));
    EXPECT_EQ(readAll(inFolder("pending", kName)), "report\n");
    // Every blocker is left as it was, and nothing appears outside the crash reports folder.
    EXPECT_EQ(readAll(inFolder("dismissed", kName + "/kept")), "a folder's own file\n");
    EXPECT_EQ(readAll(dir.file("CrashReports/sent")), "a file where the folder should be\n");
    EXPECT_FALSE(fs::exists(dir.file("outside")));
}

} // namespace
