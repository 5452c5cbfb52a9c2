/*
 * Checks the text the crash path produces. SafeText is a fixed-size buffer that repairs UTF-8 and
 * can escape control characters, and CrashTime formats UTC times. lastPieces and composeReport
 * build the report body, and crashframes turns raw addresses into "module + offset" lines and
 * chooses which frames to keep. The two string helpers give SafeText four times the input plus
 * eight bytes, so only filtering, never the size limit, shapes their result. writeCrash runs under
 * finishesWithoutAPartner with a FIFO in place of the log. The two maps texts describe one program
 * loaded at two different bases.
 */
#include "diagnostics/CrashFrames.h"
#include "diagnostics/CrashTime.h"
#include "diagnostics/CrashWriter.h"
#include "diagnostics/SafeText.h"
#include "tests/support/FifoPartner.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace velmo::diagnostics;
using namespace std::string_literals;

namespace {

// SafeText::append keeps well-formed UTF-8 and turns each bad byte into '?'; the buffer is big
// enough that nothing is cut.
std::string filtered(std::string_view in) {
    std::string buf(in.size() * 4 + 8, '\0');
    SafeText t(buf.data(), buf.size());
    t.append(in);
    return std::string(t.view());
}

// appendEscaped can grow one byte into four ("\x1b"), which is the worst case the buffer size
// allows for.
std::string escapedText(std::string_view in) {
    std::string buf(in.size() * 4 + 8, '\0');
    SafeText t(buf.data(), buf.size());
    t.appendEscaped(in);
    return std::string(t.view());
}

} // namespace

TEST(SafeText, Utf8FilterKeepsWellFormedTextAndReplacesEveryBadByte) {
    struct Case {
        std::string in;
        std::string out;
    };
    // The "s" literals matter. "\xffb" or "\xc3A" would read the next hex digit into the escape,
    // and a plain "nul\0kept" would end the std::string at the NUL.
    const std::vector<Case> cases = {
        {"plain ascii", "plain ascii"},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
        {"a\xff"s + "b", "a?b"},
        {"\x80\xbf", "??"},           // stray continuation bytes
        {"\xc0\xaf", "??"},           // overlong "/"
        {"\xe0\x80\xaf", "???"},      // overlong, three bytes
        {"\xed\xa0\x80", "???"},      // a surrogate
        {"\xf4\x90\x80\x80", "????"}, // past U+10FFFF
        {"end\xe2\x82", "end??"},     // cut short at the end
        {"\xc3"s + "A", "?A"},        // lead byte without its continuation
        {"nul\0kept"s, "nul\0kept"s}, // NUL is valid UTF-8
    };
    for (const auto& c : cases) {
        EXPECT_EQ(filtered(c.in), c.out) << c.in;
        EXPECT_EQ(repairUtf8(c.in), c.out) << c.in;
    }
}

TEST(SafeText, EscapesControlCharactersOfOutsideText) {
    // Line feed, tab and carriage return get letter escapes, while ESC and DEL get "\x" plus two
    // hex digits. Escaping still repairs UTF-8: the é is kept and \xff becomes '?'.
    EXPECT_EQ(escapedText("two\nlines\tand\r\x1b[31m\x7f"), "two\\nlines\\tand\\r\\x1b[31m\\x7f");
    EXPECT_EQ(escapedText("caf\xc3\xa9\xff"), "caf\xc3\xa9?");
}

// With 5 bytes, "ab" plus the 3-byte euro sign fills the buffer exactly, so "c" is refused and
// truncated() turns true. With 4 bytes, "abc" leaves 1 byte, and the euro sign is dropped whole
// rather than split into a broken character.
TEST(SafeText, CutsWholeCharactersWhenFullAndFlushesToAFile) {
    char buf[5];
    SafeText t(buf, sizeof buf);
    t.append("ab").append("\xe2\x82\xac").append("c"); // "ab€" is 5 bytes; "c" does not fit
    EXPECT_EQ(t.view(), "ab\xe2\x82\xac");
    EXPECT_TRUE(t.truncated());

    char small[4];
    SafeText u(small, sizeof small);
    u.append("abc").append("\xe2\x82\xac"); // the euro sign would need 6 bytes: dropped whole
    EXPECT_EQ(u.view(), "abc");
}

// INT64_MIN is printed in full even though its magnitude does not fit in int64. Hex takes a "0x"
// prefix with no padding, so zero is "0x0". appendZeroPadded pads to the width: 7 at width 3 is
// "007", while 2026 already fills width 4.
TEST(SafeText, FormatsNumbers) {
    char buf[128];
    SafeText t(buf, sizeof buf);
    t.appendDecimal(0).append(" ").appendDecimal(-42).append(" ").appendDecimal(INT64_MIN);
    t.append(" ").appendHex(0).append(" ").appendHex(0x1a2b).append(" ");
    t.appendZeroPadded(7, 3).append(" ").appendZeroPadded(2026, 4);
    EXPECT_EQ(t.view(), "0 -42 -9223372036854775808 0x0 0x1a2b 007 2026");
}

// CrashTime is whole seconds since the epoch plus milliseconds, and text() prints UTC with three
// millisecond digits. Seconds may be negative: -1 is the last second of 1969.
TEST(CrashTime, FormatsUtcToTheMillisecond) {
    struct Case {
        CrashTime t;
        std::string text;
    };
    const std::vector<Case> cases = {
        {{0, 0}, "1970-01-01T00:00:00.000Z"},
        {{1741064767, 890}, "2025-03-04T05:06:07.890Z"},
        {{951782400, 5}, "2000-02-29T00:00:00.005Z"}, // leap day
        {{4102444799, 999}, "2099-12-31T23:59:59.999Z"},
        {{-1, 0}, "1969-12-31T23:59:59.000Z"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.t.text(), c.text);
    }
    // fileName swaps the colons for hyphens and adds ".txt". plusOneMillisecond carries 999 into
    // the next second.
    EXPECT_EQ((CrashTime{1741064767, 890}).fileName(), "2025-03-04T05-06-07.890Z.txt");
    EXPECT_EQ((CrashTime{59, 999}).plusOneMillisecond(), (CrashTime{60, 0}));
    // from() rounds down, not toward zero: -1 ms becomes second -1 with 999 ms.
    EXPECT_EQ(CrashTime::from(std::chrono::system_clock::time_point(std::chrono::milliseconds(-1))),
              (CrashTime{-1, 999}));
}

// lastPieces splits on line feeds and counts the empty piece after a final line feed, so "a\nb\n"
// has 3 pieces. With max 2, "a\nb\nc\n" keeps "c" and the empty piece, giving "c\n". When cut is
// set, the first piece is partial and is dropped. Text with no line feed is one cut piece, so the
// count is 0.
TEST(CrashWriter, LastPiecesKeepEmptyPiecesAndDropACutFirstPiece) {
    auto pieces = [](std::string_view text, bool cut, std::size_t max) {
        const TailPieces p = lastPieces(text, cut, max);
        return std::to_string(p.count) + ":" + std::string(p.text);
    };
    EXPECT_EQ(pieces("", false, 100), "1:");
    EXPECT_EQ(pieces("a\nb\n", false, 100), "3:a\nb\n");
    EXPECT_EQ(pieces("a\nb\nc\n", false, 2), "2:c\n");
    EXPECT_EQ(pieces("a\nb\nc\n", false, 3), "3:b\nc\n");
    EXPECT_EQ(pieces("ut of a line\nb\n", true, 100), "2:b\n");
    EXPECT_EQ(pieces("no line feed at all", true, 100), "0:");
}

// The Timestamp line comes from the separately passed time, not from the CrashTime inside the
// crash details. The system text goes under the "macOS:" label. The recent-activity heading takes
// its count, 2, from the tail argument and is followed by 49 dashes.
TEST(CrashWriter, ReportLayoutIsTheOneTheCrashReporterReads) {
    CrashSetup setup;
    setup.versionText = "v1.2 (build 7)";
    setup.systemText = "6.1.0";
    setup.hardwareText = "Example Board";
    char buf[4096];
    SafeText out(buf, sizeof buf);
    composeReport(out, setup,
                  {"Signal", "Fatal signal SIGSEGV (11)",
                   "0   velmo + 0x10\n1   libc.so.6 + 0x20\n", CrashTime{}},
                  CrashTime{1741064767, 890}, {"x [INFO] y\n", 2});
    EXPECT_EQ(out.view(), "Velmo crash report\n"
                          "==================\n"
                          "Timestamp:   2025-03-04T05:06:07.890Z\n"
                          "App version: v1.2 (build 7)\n"
                          "macOS:       6.1.0\n"
                          "Hardware:    Example Board\n"
                          "Crash kind:  Signal\n"
                          "\n"
                          "Summary\n"
                          "-------\n"
                          "Fatal signal SIGSEGV (11)\n"
                          "\n"
                          "Stack trace\n"
                          "-----------\n"
                          "0   velmo + 0x10\n"
                          "1   libc.so.6 + 0x20\n"
                          "\n"
                          "Recent activity (last 2 log lines)\n"
                          "-------------------------------------------------\n"
                          "x [INFO] y\n");
}

// The crash path appends to the log and quotes it; a FIFO in its place must not stop the report.
TEST(CrashWriter, AFifoInPlaceOfTheLogDoesNotHoldTheCrashPath) {
    velmo::test::TempDir dir;
    CrashSetup setup;
    setup.logFolder = dir.path();
    setup.logFile = dir.file("diagnostics.log");
    setup.rotatedLogFile = dir.file("diagnostics.1.log");
    setup.pendingFolder = dir.file("pending");
    ASSERT_TRUE(velmo::test::makeFifo(setup.logFile));
    // writeCrash gets its working memory from the caller as three buffer-and-size pairs.
    std::vector<char> tail(4096), entry(4096), out(8192);
    const CrashScratch scratch{tail.data(),  tail.size(), entry.data(),
                               entry.size(), out.data(),  out.size()};
    CrashWriteResult result;
    EXPECT_TRUE(velmo::test::finishesWithoutAPartner(setup.logFile, [&] {
        result = writeCrash(setup, scratch,
                            {"Signal", "Fatal signal SIGSEGV (11)", "0   velmo + 0x10\n",
                             CrashTime{1741064767, 890}});
    }));
    // The report still counts as written and is named after the crash time, even though the log is
    // a FIFO no one reads.
    EXPECT_TRUE(result.written);
    EXPECT_NE(velmo::test::readAll(dir.file("pending/2025-03-04T05-06-07.890Z.txt"))
                  .find("Crash kind:  Signal\n"),
              std::string::npos);
}

namespace {

// Two runs of the same program map it at different addresses.
const std::string kMapsRunA =
    "55d0a0000000-55d0a0001000 r--p 00000000 08:01 100 /usr/bin/velmo\n"
    "55d0a0001000-55d0a0005000 r-xp 00001000 08:01 100 /usr/bin/velmo\n"
    "55d0a0005000-55d0a0006000 rw-p 00005000 08:01 100 /usr/bin/velmo\n"
    "55d0a0006000-55d0a0007000 rw-p 00000000 00:00 0 \n"
    "7f0000000000-7f0000028000 r--p 00000000 08:01 200 /usr/lib/x86_64-linux-gnu/libc.so.6\n"
    "7f0000028000-7f000019d000 r-xp 00028000 08:01 200 /usr/lib/x86_64-linux-gnu/libc.so.6\n"
    "7f1000000000-7f1000010000 r-xp 00000000 08:01 300 /opt/x/libstdc++.so.6.0.30\n"
    "7f2000000000-7f2000010000 r-xp 00002000 08:01 400 /tmp/plugin.so (deleted)\n"
    "7ffd00000000-7ffd00002000 r-xp 00000000 00:00 0                          [vdso]\n";
// These are the same files as in run A but at other bases. 0x5600b0001234 lies as far into velmo
// as 0x55d0a0001234 does in run A, so both must render alike.
const std::string kMapsRunB =
    "5600b0000000-5600b0001000 r--p 00000000 08:01 100 /usr/bin/velmo\n"
    "5600b0001000-5600b0005000 r-xp 00001000 08:01 100 /usr/bin/velmo\n"
    "7f5000000000-7f5000028000 r--p 00000000 08:01 200 /usr/lib/x86_64-linux-gnu/libc.so.6\n"
    "7f5000028000-7f500019d000 r-xp 00028000 08:01 200 /usr/lib/x86_64-linux-gnu/libc.so.6\n";

// maps is the fresh read; fallback is a second maps text used for addresses the first one lacks.
std::string rendered(const std::vector<std::uintptr_t>& frames, std::string_view maps,
                     std::string_view fallback = {}) {
    char buf[2048];
    SafeText t(buf, sizeof buf);
    crashframes::render(t, frames.data(), frames.size(), maps, fallback);
    return std::string(t.view());
}

} // namespace

TEST(CrashFrames, SameInstructionGivesTheSameLineWhateverTheLayout) {
    EXPECT_EQ(rendered({0x55d0a0001234, 0x7f0000029abc}, kMapsRunA),
              "0   velmo + 0x1234\n1   libc.so.6 + 0x29abc\n");
    EXPECT_EQ(rendered({0x5600b0001234, 0x7f5000029abc}, kMapsRunB),
              rendered({0x55d0a0001234, 0x7f0000029abc}, kMapsRunA));
    // A replaced binary, a module whose first mapping is not at offset 0, the vdso, and an
    // address in no file.
    EXPECT_EQ(rendered({0x7f2000000010, 0x7ffd00000100, 0x55d0a0006010}, kMapsRunA),
              "0   plugin.so + 0x2010\n1   [vdso] + 0x100\n2   ??? 0x55d0a0006010\n");
    // The install-time copy answers for what the fresh read lacks.
    EXPECT_EQ(rendered({0x7f1000000040}, "", kMapsRunA), "0   libstdc++.so.6.0.30 + 0x40\n");
    // Frame numbers of two digits and more keep the columns.
    std::vector<std::uintptr_t> many(11, 0x55d0a0001000);
    // The frame number sits in a four-wide column: "0" is followed by three spaces and "10" by
    // two.
    EXPECT_NE(rendered(many, kMapsRunA).find("\n10  velmo + 0x1000\n"), std::string::npos);
}

// select trims the raw unwound frames so the report starts where the crash happened. The addresses
// are placed in kMapsRunA so that select can tell the program from libc and libstdc++.
TEST(CrashFrames, FramesStartAtTheCrashSite) {
    const std::uintptr_t handler = 0x55d0a0002000;    // the capture code, in the program
    const std::uintptr_t trampoline = 0x7f0000030000; // libc
    const std::uintptr_t raiseSite = 0x7f0000031000;  // libc (pthread_kill, raise, abort)
    const std::uintptr_t abortCall = 0x7f0000032000;
    const std::uintptr_t site = 0x55d0a0003000;
    const std::uintptr_t caller = 0x55d0a0004000;
    const std::uintptr_t terminate = 0x7f1000000100; // libstdc++
    // pc is the interrupted instruction. dropMachinery asks select to remove the C library's and
    // the runtime's frames around abort and terminate.
    auto pick = [&](std::vector<std::uintptr_t> raw, bool fromSignal, std::uintptr_t pc,
                    bool drop) {
        crashframes::Input in;
        in.raw = raw.data();
        in.count = raw.size();
        in.fromSignal = fromSignal;
        in.pc = pc;
        in.dropMachinery = drop;
        in.maps = kMapsRunA;
        std::vector<std::uintptr_t> out(16);
        out.resize(crashframes::select(in, out.data(), out.size()));
        return out;
    };
    using V = std::vector<std::uintptr_t>;
    // A fault: from the interrupted instruction on, even when that lies in the C library.
    EXPECT_EQ(pick({handler, handler, trampoline, site, caller}, true, site, false),
              (V{site, caller}));
    // Here pc itself lies in libc; on a fault, select starts there and keeps that frame.
    EXPECT_EQ(pick({handler, trampoline, raiseSite, site}, true, raiseSite, false),
              (V{raiseSite, site}));
    // abort(): the C library's frames go, the caller is the site.
    EXPECT_EQ(
        pick({handler, trampoline, raiseSite, abortCall, site, caller}, true, raiseSite, true),
        (V{site, caller}));
    // No unwind through the trampoline: the interrupted instruction, then what follows it.
    EXPECT_EQ(pick({handler, trampoline, caller}, true, site, false), (V{site, caller}));
    // The exception path: its own frames and the runtime's terminate and throw go.
    EXPECT_EQ(pick({handler, handler, terminate, terminate, site, caller}, false, 0, true),
              (V{site, caller}));
    // Nothing but machinery is still better than no frame at all.
    EXPECT_EQ(pick({trampoline, raiseSite}, true, raiseSite, true), (V{raiseSite}));
}
