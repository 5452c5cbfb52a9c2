#pragma once

#include <cstdint>
#include <string>

namespace velmo::crashreport {

// When a report was written, as the user reads dates: the medium date and the short time of
// their locale, in their time zone ("Mar 4, 2025, 5:06 AM"; "04.03.2025, 05:06").
//
// The locale is the one dates are shown in (LC_ALL, then LC_TIME, then LANG); the zone the
// system's (TZ or /etc/localtime). Either can be given, for tests: a locale as "de_DE" (a
// ".UTF-8" or "@euro" tail is ignored), a zone as an Olson name or "UTC".
std::string mediumDateShortTime(std::int64_t millisecondsSinceEpoch, const std::string& locale = {},
                                const std::string& zone = {});

// The locale name of the environment for dates, without its encoding: "de_DE" for
// LC_TIME=de_DE.UTF-8; "" when unset, "C" or "POSIX".
std::string dateLocaleFromEnvironment();

} // namespace velmo::crashreport
