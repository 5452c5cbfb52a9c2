/*
 * Formats a report time with ICU. The locale comes from the argument, or, when that is empty, from
 * the first non-empty of LC_ALL, LC_TIME and LANG. Any name left empty, including C and POSIX,
 * falls back to ICU's US locale. A given zone replaces the formatter's default zone.
 */
#include "crashreport/ReportDate.h"

#include <cstdlib>
#include <memory>
#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace velmo::crashreport {

std::string dateLocaleFromEnvironment() {
    for (const char* name : {"LC_ALL", "LC_TIME", "LANG"}) {
        const char* value = std::getenv(name);
        if (value == nullptr || *value == '\0') {
            continue;
        }
        std::string locale(value);
        // "de_DE.UTF-8@euro" becomes "de_DE"; with neither mark present, find_first_of gives npos
        // and substr keeps the whole string.
        locale = locale.substr(0, locale.find_first_of(".@"));
        // C or POSIX ends the search instead of moving on, so LC_ALL=C wins over a LANG of de_DE.
        if (locale == "C" || locale == "POSIX") {
            return {};
        }
        return locale;
    }
    return {};
}

std::string mediumDateShortTime(std::int64_t millisecondsSinceEpoch, const std::string& locale,
                                const std::string& zone) {
    std::string name = locale.empty() ? dateLocaleFromEnvironment() : locale;
    // A locale passed in by the caller is cut the same way as one from the environment.
    name = name.substr(0, name.find_first_of(".@"));
    const icu::Locale where = name.empty() ? icu::Locale::getUS() : icu::Locale(name.c_str());
    std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateTimeInstance(
        icu::DateFormat::kMedium, icu::DateFormat::kShort, where));
    // A formatter ICU cannot create gives an empty text rather than an exception.
    if (!format) {
        return {};
    }
    if (!zone.empty()) {
        format->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone)));
    }
    icu::UnicodeString text;
    // UDate counts milliseconds since the epoch as a double, so the integer needs no scaling.
    format->format(static_cast<UDate>(millisecondsSinceEpoch), text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

} // namespace velmo::crashreport
