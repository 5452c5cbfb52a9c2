/*
 * Reads the loose layout of a crash report's text. Lines split at every line feed and trimmed of
 * horizontal space give section values by heading or by label. They also give the stack section,
 * from its heading to the recent-activity line, and from that a short SHA-256 signature. A small
 * Cursor parses the fixed-width digits of the time carried in report file names, which parseDate
 * and parseTime turn into a UTC instant. Malformed input never throws: results are empty, nullopt
 * or the fallback summary.
 */
#include "crashreport/ReportText.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <algorithm>
#include <array>

namespace velmo::crashreport {
namespace {

// Tab and the space separators of Unicode (category Zs), as UTF-8.
constexpr std::array<std::string_view, 18> kHorizontalSpaces = {
    "\t",           " ",
    "\xC2\xA0",     "\xE1\x9A\x80",
    "\xE2\x80\x80", "\xE2\x80\x81",
    "\xE2\x80\x82", "\xE2\x80\x83",
    "\xE2\x80\x84", "\xE2\x80\x85",
    "\xE2\x80\x86", "\xE2\x80\x87",
    "\xE2\x80\x88", "\xE2\x80\x89",
    "\xE2\x80\x8A", "\xE2\x80\xAF",
    "\xE2\x81\x9F", "\xE3\x80\x80",
};

// Each line feed adds one more element, so "a\n" gives "a" and "", and an empty text gives one
// empty line. The views point into `text`, which must outlive them.
std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    for (;;) {
        const std::size_t end = text.find('\n');
        lines.push_back(text.substr(0, end));
        if (end == std::string_view::npos) {
            return lines;
        }
        text.remove_prefix(end + 1);
    }
}

// Reads fixed-width decimal fields and single marks, front to back; any mismatch sticks.
class Cursor {
public:
    explicit Cursor(std::string_view s) : s_(s) {}

    std::optional<int> number(std::size_t width) {
        // at_ never passes s_.size(), so the subtraction cannot wrap.
        if (s_.size() - at_ < width) {
            return std::nullopt;
        }
        int value = 0;
        for (std::size_t i = 0; i < width; ++i) {
            const char c = s_[at_ + i];
            if (c < '0' || c > '9') {
                return std::nullopt;
            }
            value = value * 10 + (c - '0');
        }
        // The position moves only when every digit matched; a failed field stays put, and the
        // parsers reject on the first empty result.
        at_ += width;
        return value;
    }
    // Milliseconds from a fraction of one or more digits; digits past the third are dropped.
    std::optional<int> fractionMillis() {
        int millis = 0;
        std::size_t count = 0;
        while (at_ < s_.size() && s_[at_] >= '0' && s_[at_] <= '9') {
            if (count < 3) {
                millis = millis * 10 + (s_[at_] - '0');
            }
            ++count;
            ++at_;
        }
        if (count == 0) {
            return std::nullopt;
        }
        // Pads to three digits: "8" reads as 800 ms, "89" as 890, "8901" as 890.
        for (std::size_t i = count; i < 3; ++i) {
            millis *= 10;
        }
        return millis;
    }
    bool take(char c) {
        if (at_ < s_.size() && s_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    bool atEnd() const { return at_ == s_.size(); }

private:
    std::string_view s_;
    std::size_t at_ = 0;
};

std::optional<std::chrono::sys_days> parseDate(std::string_view text) {
    Cursor c(text);
    const auto y = c.number(4);
    const bool dash1 = c.take('-');
    const auto m = c.number(2);
    const bool dash2 = c.take('-');
    const auto d = c.number(2);
    if (!y || !dash1 || !m || !dash2 || !d || !c.atEnd()) {
        return std::nullopt;
    }
    const std::chrono::year_month_day ymd{std::chrono::year(*y),
                                          std::chrono::month(static_cast<unsigned>(*m)),
                                          std::chrono::day(static_cast<unsigned>(*d))};
    // ok() rejects days the month lacks, so "2025-02-30" gives nothing although each field has the
    // right width.
    if (!ymd.ok()) {
        return std::nullopt;
    }
    return std::chrono::sys_days(ymd);
}

// Minutes east of UTC from "Z" or "+HH:MM" / "-HH:MM", which must end the text.
std::optional<int> parseZone(Cursor& c) {
    if (c.take('Z')) {
        return c.atEnd() ? std::optional<int>(0) : std::nullopt;
    }
    // A missing sign gives 0, and the check below rejects it.
    const int sign = c.take('+') ? 1 : c.take('-') ? -1 : 0;
    const auto h = c.number(2);
    const bool colon = c.take(':');
    const auto m = c.number(2);
    if (sign == 0 || !h || !colon || !m || *h > 23 || *m > 59 || !c.atEnd()) {
        return std::nullopt;
    }
    // "+02:30" gives 150 and "-05:00" gives -300.
    return sign * (*h * 60 + *m);
}

// "HH:MM:SS.fff" and a zone, as milliseconds since the day's UTC midnight.
std::optional<std::chrono::milliseconds> parseTime(std::string_view text) {
    Cursor c(text);
    const auto h = c.number(2);
    const bool colon1 = c.take(':');
    const auto m = c.number(2);
    const bool colon2 = c.take(':');
    const auto s = c.number(2);
    const bool point = c.take('.');
    // Seconds stop at 59, so a leap second of 60 is refused.
    if (!h || !colon1 || !m || !colon2 || !s || !point || *h > 23 || *m > 59 || *s > 59) {
        return std::nullopt;
    }
    const auto millis = c.fractionMillis();
    // The zone is read only after a fraction, so "05:06:07.Z" fails.
    const auto zone = millis ? parseZone(c) : std::nullopt;
    if (!zone) {
        return std::nullopt;
    }
    // Subtracting the zone turns local time into UTC: "05:06:07.890+02:00" gives 3 h 06 min 07.890
    // s. The minutes may go negative or past a day, and the sum carries that into the neighbouring
    // date.
    return std::chrono::hours(*h) + std::chrono::minutes(*m - *zone) + std::chrono::seconds(*s) +
           std::chrono::milliseconds(*millis);
}

} // namespace

std::string_view trimHorizontal(std::string_view line) {
    // Each call removes one separator from one end; the loops repeat until nothing matches, so
    // mixed runs of tabs and spaces all go.
    auto eat = [&line](bool front) {
        for (const std::string_view space : kHorizontalSpaces) {
            if (front && line.starts_with(space)) {
                line.remove_prefix(space.size());
                return true;
            }
            if (!front && line.ends_with(space)) {
                line.remove_suffix(space.size());
                return true;
            }
        }
        return false;
    };
    while (eat(true)) {
    }
    while (eat(false)) {
    }
    return line;
}

bool isRuleLine(std::string_view line) {
    const std::string_view t = trimHorizontal(line);
    // all_of is true on an empty view, so a blank line counts as a rule.
    return std::all_of(t.begin(), t.end(), [](char c) { return c == '-'; });
}

std::optional<std::string> sectionValue(std::string_view text, std::string_view heading) {
    const auto lines = splitLines(text);
    // The first line that equals the heading after trimming wins; a line that merely contains it
    // does not count.
    const auto headingLine = std::find_if(lines.begin(), lines.end(), [&](std::string_view l) {
        return trimHorizontal(l) == heading;
    });
    if (headingLine != lines.end()) {
        // Blank lines and rules are skipped, even across the end of the section.
        const auto value = std::find_if(headingLine + 1, lines.end(),
                                        [](std::string_view l) { return !isRuleLine(l); });
        if (value == lines.end()) {
            return std::nullopt;
        }
        return std::string(trimHorizontal(*value));
    }
    // This is tried only when no line equals the heading. The label must start the line untrimmed,
    // so "  Crash kind:" does not match.
    const std::string label = std::string(heading) + ":";
    for (const std::string_view line : lines) {
        if (line.starts_with(label)) {
            return std::string(trimHorizontal(line.substr(label.size())));
        }
    }
    return std::nullopt;
}

std::vector<std::string> stackTraceLines(std::string_view text) {
    constexpr std::string_view heading = "Stack trace";
    // The first occurrence anywhere in the text counts, and the rest of that line becomes the
    // first split line.
    const std::size_t at = text.find(heading);
    if (at == std::string_view::npos) {
        return {};
    }
    const auto lines = splitLines(text.substr(at + heading.size()));
    // Skips the rest of the heading line and the rule under it; blank lines count as rules here
    // too.
    const auto start =
        std::find_if(lines.begin(), lines.end(), [](std::string_view l) { return !isRuleLine(l); });
    // The writer names how many log lines follow; any number ends the stack.
    const auto end = std::find_if(start, lines.end(), [](std::string_view l) {
        const std::string_view t = trimHorizontal(l);
        return t.ends_with("activity (last 100 log lines)") || t.starts_with("Recent activity");
    });
    return std::vector<std::string>(start, end);
}

std::string signature(std::string_view text) {
    const auto frames = stackTraceLines(text);
    std::string joined;
    // At most three lines: "a" and "b" give "a|b", and a report without a stack hashes the empty
    // string.
    for (std::size_t i = 0; i < std::min<std::size_t>(frames.size(), 3); ++i) {
        if (i > 0) {
            joined += '|';
        }
        joined += frames[i];
    }
    const QByteArray digest = QCryptographicHash::hash(
        QByteArray::fromRawData(joined.data(), static_cast<qsizetype>(joined.size())),
        QCryptographicHash::Sha256);
    // Eight digest bytes give 16 lowercase hex digits.
    return digest.left(8).toHex().toStdString();
}

std::string reportSummary(std::string_view text) {
    if (auto summary = sectionValue(text, "Summary")) {
        return *summary;
    }
    if (auto kind = sectionValue(text, "Crash kind")) {
        return *kind;
    }
    return std::string(kFallbackSummary);
}

std::optional<ReportTime> timestampFromFileName(std::string_view fileName) {
    // The last dot is the extension's, so "…07.890Z.txt" keeps its fraction; a name without an
    // extension loses ".890Z" here and then fails.
    if (const std::size_t dot = fileName.rfind('.'); dot != std::string_view::npos) {
        fileName = fileName.substr(0, dot);
    }
    const std::size_t t = fileName.find('T');
    if (t == std::string_view::npos) {
        return std::nullopt;
    }
    std::string time(fileName.substr(t + 1));
    // Restores the colons only in the time part: "05-06-07.890Z" becomes "05:06:07.890Z", while
    // the date keeps its dashes.
    std::replace(time.begin(), time.end(), '-', ':');
    const auto day = parseDate(fileName.substr(0, t));
    const auto sinceMidnight = day ? parseTime(time) : std::nullopt;
    if (!sinceMidnight) {
        return std::nullopt;
    }
    // The day's UTC midnight plus the zone-adjusted time of day.
    return ReportTime(*day) + *sinceMidnight;
}

} // namespace velmo::crashreport
