/*
 * Checks the text functions that read a saved crash report: horizontal trimming, reading a value
 * under a heading or after a label, choosing a summary, cutting out the stack trace, hashing it
 * into a signature, and reading a time from a report's file name. writerReport builds a whole
 * report in the writer's layout, so cases can vary just the stack frames or the recent-activity
 * count. Most tests are tables run under SCOPED_TRACE so a failing row names itself.
 */
#include "crashreport/ReportText.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using velmo::crashreport::reportSummary;
using velmo::crashreport::ReportTime;
using velmo::crashreport::sectionValue;
using velmo::crashreport::signature;
using velmo::crashreport::stackTraceLines;
using velmo::crashreport::timestampFromFileName;
using velmo::crashreport::trimHorizontal;
using Lines = std::vector<std::string>;

// A report in the writer's layout, with the given stack lines and recent-activity count.
std::string writerReport(const Lines& frames, int recent = 100) {
    // The labelled lines above the summary give the label form that sectionValue falls back to
    // when no heading line matches.
    std::string text = "Velmo crash report\n==================\n"
                       "Timestamp:   2025-03-04T05:06:07.890Z\n"
                       "App version: v1.0.0 (build 1)\n"
                       "macOS:       6.1.0\n"
                       "Hardware:    unknown\n"
                       "Crash kind:  Signal\n\n"
                       "Summary\n-------\nFatal signal SIGSEGV (11)\n\n"
                       "Stack trace\n-----------\n";
    for (const auto& f : frames) {
        text += f + "\n";
    }
    // The recent-activity heading ends the stack, and the empty line before it stays the stack's
    // last line.
    text += "\nRecent activity (last " + std::to_string(recent) + " log lines)\n" +
            std::string(49, '-') + "\n2025-03-04T05:06:07.000Z [INFO] Velmo launched\n";
    return text;
}

ReportTime at(std::chrono::sys_days day, std::chrono::milliseconds sinceMidnight) {
    return ReportTime(day) + sinceMidnight;
}

TEST(ReportText, TrimmingTakesHorizontalSpaceOnlyAndKeepsLineBreaks) {
    // Unicode horizontal spaces written in UTF-8 are trimmed along with ASCII space and tab.
    EXPECT_EQ(trimHorizontal(" \t\xC2\xA0value\xE2\x80\x83\xE3\x80\x80 "), "value");
    // Carriage return and vertical tab are not horizontal space, so they stay.
    EXPECT_EQ(trimHorizontal("value\r"), "value\r");
    EXPECT_EQ(trimHorizontal("\vvalue"), "\vvalue");
    EXPECT_EQ(trimHorizontal(" \t "), "");
}

struct SectionCase {
    const char* name;
    std::string text;
    std::string heading;
    std::optional<std::string> value;
};

// A line equal to the heading after trimming wins; the value is the first later line that is
// neither blank nor a rule of dashes. Only when no such heading line exists is a line starting
// "heading:" used.
TEST(ReportText, SectionValues) {
    const std::vector<SectionCase> cases = {
        {"the writer's summary", writerReport({"0 a"}), "Summary", "Fatal signal SIGSEGV (11)"},
        {"the writer's labelled kind", writerReport({"0 a"}), "Crash kind", "Signal"},
        {"only rules after the heading: absent, the label not tried",
         "Summary: labelled\nSummary\n-------\n  \n---\n", "Summary", std::nullopt},
        {"heading on the last line", "Summary", "Summary", std::nullopt},
        {"a value from the next section", "Summary\n-------\n\nStack trace\n-----------\n",
         "Summary", "Stack trace"},
        {"an empty labelled value is present", "Crash kind:\t \nSummary\n", "Crash kind", ""},
        {"heading and value trimmed", " \tSummary\xC2\xA0\n --- \n---\n  first  \nsecond\n",
         "Summary", "first"},
        {"the label is matched on the untrimmed line", "  Crash kind: Signal\n", "Crash kind",
         std::nullopt},
        {"the first labelled line wins", "Crash kind: one\nCrash kind: two\n", "Crash kind", "one"},
        {"a carriage return is not trimmed away", "Summary\r\n-------\r\nx\r\n", "Summary",
         std::nullopt},
        {"nor from a labelled value", "Crash kind:  Signal\r\n", "Crash kind", "Signal\r"},
        {"a heading inside a line is no heading", "See Summary\nvalue\n", "Summary", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sectionValue(c.text, c.heading), c.value);
    }
}

// The fixed sentence is used only when neither a summary value nor a crash kind is found.
TEST(ReportText, SummaryFallsBackToTheKindThenToTheFixedSentence) {
    EXPECT_EQ(reportSummary(writerReport({"0 a"})), "Fatal signal SIGSEGV (11)");
    EXPECT_EQ(reportSummary("Crash kind:  Signal\n\nStack trace\n"), "Signal");
    // The summary's value is the first line after the rule that is not blank, here the labelled
    // line itself, kept whole.
    EXPECT_EQ(reportSummary("Summary\n-------\n\nCrash kind:  Signal\n"), "Crash kind:  Signal");
    EXPECT_EQ(reportSummary("nothing to go by\n"),
              "Velmo ran into an error and quit unexpectedly.");
}

struct StackCase {
    const char* name;
    std::string text;
    Lines lines;
};

// The section opens at the first "Stack trace" anywhere in the text, starting with whatever
// follows it on that line. Leading blank and rule lines are skipped, and it ends before a line
// that ends like the activity heading, or at the end of the text.
TEST(ReportText, StackTraceLines) {
    const std::vector<StackCase> cases = {
        {"the writer's layout keeps its empty line",
         writerReport({"0 a", "1 b"}),
         {"0 a", "1 b", ""}},
        {"any count of log lines ends the stack",
         writerReport({"0 a", "1 b"}, 37),
         {"0 a", "1 b", ""}},
        {"frames stay untrimmed",
         writerReport({"  0   crash_helper + 0x1a2b", "\t1 b "}),
         {"  0   crash_helper + 0x1a2b", "\t1 b ", ""}},
        {"empty lines inside the section are kept",
         "Stack trace\n---\n0 a\n\n1 b\n",
         {"0 a", "", "1 b", ""}},
        {"no heading", "Summary\n-------\nx\n", {}},
        {"only rules after the heading", "Stack trace\n-----------\n \n--\n", {}},
        {"without an end the section runs to the end of the text",
         "Stack trace\n---\n0 a\n1 b",
         {"0 a", "1 b"}},
        {"an older heading that ends like the writer's",
         "Stack trace\n---\n0 a\nOlder activity (last 100 log lines)\nlog\n",
         {"0 a"}},
        {"the rest of the heading's own line opens the section",
         "Stack trace: 0 a\n1 b",
         {": 0 a", "1 b"}},
        {"the first heading anywhere counts",
         "Summary\n---\nStack trace overflow\n\nStack trace\n---\n0 a\n",
         {" overflow", "", "Stack trace", "---", "0 a", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(stackTraceLines(c.text), c.lines);
    }
}

// Expected digests from `printf '%s' <joined> | sha256sum | cut -c1-16`.
TEST(ReportText, SignaturesHashTheFirstThreeStackLines) {
    const struct {
        const char* name;
        std::string text;
        std::string digest;
    } cases[] = {
        {"no stack: the empty text", "Summary\n-------\nx\n", "e3b0c44298fc1c14"},
        {"empty text", "", "e3b0c44298fc1c14"},
        {"two frames, nothing after them", "Stack trace\n---\n0 a\n1 b", "ca7c4a120c00500d"},
        {"two frames and the writer's empty line", writerReport({"0 a", "1 b"}),
         "0d468a86dfb94001"},
        {"leading spaces are part of a frame",
         "Stack trace\n---\n  0   crash_helper + 0x1a2b\n  1   libc.so.6 + 0x29d90",
         "aab59418ff55841e"},
        {"frames past the third do not count", writerReport({"0 a", "1 b", "2 c", "3 d"}),
         "6b42a55fcdf5aef7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(signature(c.text), c.digest);
    }
}

// The fraction may have any number of digits but keeps only milliseconds, and the offset is
// subtracted to give UTC: 00:30 at +01:00 on the 4th becomes 23:30 on the 3rd.
TEST(ReportText, TimesFromFileNames) {
    using std::chrono::sys_days;
    const sys_days march4{std::chrono::year(2025) / 3 / 4};
    const struct {
        const char* name;
        std::optional<ReportTime> time;
    } cases[] = {
        {"2025-03-04T05-06-07.890Z.txt", at(march4, 5h + 6min + 7s + 890ms)},
        {"2025-03-04T05-06-07.8Z.txt", at(march4, 5h + 6min + 7s + 800ms)},
        {"2025-03-04T05-06-07.123456Z.txt", at(march4, 5h + 6min + 7s + 123ms)},
        {"2025-03-04T06-06-07.890+01-00.txt", at(march4, 5h + 6min + 7s + 890ms)},
        {"2025-03-04T00-30-00.000+01-00.txt", at(march4 - std::chrono::days(1), 23h + 30min)},
        {"2024-02-29T00-00-00.000Z.txt", at(sys_days{std::chrono::year(2024) / 2 / 29}, 0ms)},
        {"2025-03-04T05-06-07Z.txt", std::nullopt},       // no fraction
        {"2025-03-04T05-06-07.890.txt", std::nullopt},    // no zone
        {"2025-03-04T05-06-07.Z.txt", std::nullopt},      // an empty fraction
        {"2025-03-04T05-06-07.890Zx.txt", std::nullopt},  // something after the zone
        {"2025-02-29T00-00-00.000Z.txt", std::nullopt},   // no such day
        {"2025-03-04T24-00-00.000Z.txt", std::nullopt},   // no such hour
        {"2025-03-04T05-60-00.000Z.txt", std::nullopt},   // no such minute
        {"2025-3-4T05-06-07.890Z.txt", std::nullopt},     // short fields
        {"x2025-03-04T05-06-07.890Z.txt", std::nullopt},  // not a date before the T
        {"2025-03-04t05-06-07.890Z.txt", std::nullopt},   // the T is upper case
        {"2025-03-04T05-06-07.890+01.txt", std::nullopt}, // half a zone
        {"notes.txt", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(timestampFromFileName(c.name), c.time);
    }
}

} // namespace
