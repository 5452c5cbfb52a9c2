#pragma once

#include "crashreport/PendingReport.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmo::crashreport {

// How a crash report is read. The diagnostics writer owns the layout; the reader keeps to a few
// of its features so that reports from older or newer builds still read:
//   - a heading line ("Summary") followed by a rule of "-" and its value;
//   - a labelled line ("Crash kind:  Signal");
//   - "Stack trace", a rule, one line per frame, an empty line, then the section that opens with
//     "Recent activity (last N log lines)".
// Lines are split at every line feed only; a text ending in one has a last, empty line.

inline constexpr std::string_view kFallbackSummary =
    "Velmo ran into an error and quit unexpectedly.";

// `line` without spaces, tabs and the other horizontal white space (Unicode Zs) at either end.
// Line breaks are not horizontal: a carriage return stays.
std::string_view trimHorizontal(std::string_view line);
// True when the trimmed line is empty or only "-".
bool isRuleLine(std::string_view line);

// The trimmed first non-rule line after the first line that reads `heading` (possibly from a later
// section); absent when only rule lines follow. Without such a line, the rest of the first line
// that starts with "<heading>:", trimmed, possibly empty.
std::optional<std::string> sectionValue(std::string_view text, std::string_view heading);

// The stack section's lines as they stand, untrimmed, empty lines included, up to the line that
// opens the recent activity.
std::vector<std::string> stackTraceLines(std::string_view text);

// The first 8 bytes of SHA-256 over the first three stack lines joined by "|", in lowercase hex.
// Reports without a stack all share the signature of the empty text.
std::string signature(std::string_view text);

// The report's summary, else its crash kind, else the fixed sentence.
std::string reportSummary(std::string_view text);

// The crash time a report's file name carries: "2025-03-04T05-06-07.890Z.txt" is the ISO 8601
// time with every ":" written "-". The fraction and the zone are both required; a name without
// them (or any other name) gives nothing, and the caller falls back to the file's own time.
std::optional<ReportTime> timestampFromFileName(std::string_view fileName);

} // namespace velmo::crashreport
