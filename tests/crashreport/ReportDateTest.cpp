/*
 * Checks the date formatting used for report times and how the date locale is chosen from the
 * environment. mediumDateShortTime takes milliseconds since 1970, a locale and a zone name, and
 * the expected strings are that locale's medium date and short time in that zone.
 * dateLocaleFromEnvironment is driven by setting LC_ALL, LC_TIME and LANG, and the test puts back
 * their earlier values afterwards.
 */
#include "crashreport/ReportDate.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using velmo::crashreport::dateLocaleFromEnvironment;
using velmo::crashreport::mediumDateShortTime;

namespace {

// 2025-03-04 05:06:07.890 UTC.
constexpr std::int64_t kMarch4 = 1741064767890;

TEST(ReportDate, MediumDateAndShortTimeInTheGivenLocaleAndZone) {
    struct Case {
        const char* locale;
        const char* zone;
        const char* want;
    };
    const Case cases[] = {
        // ICU 72 puts a narrow no-break space before the day period.
        {"en_US", "UTC", "Mar 4, 2025, 5:06\u202FAM"},
        {"de_DE", "UTC", "04.03.2025, 05:06"},
        {"de_DE.UTF-8", "UTC", "04.03.2025, 05:06"},
        // The zone moves the wall time and, here, the day.
        {"de_DE", "America/Los_Angeles", "03.03.2025, 21:06"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mediumDateShortTime(kMarch4, c.locale, c.zone), c.want) << c.locale << c.zone;
    }
}

TEST(ReportDate, TheLocaleForDatesFollowsThePosixOrder) {
    struct Case {
        const char* all;
        const char* time;
        const char* lang;
        const char* want;
    };
    // LC_ALL beats LC_TIME, which beats LANG; the encoding and @ modifier are dropped, and a C
    // locale gives the empty string even when LANG names another locale.
    const Case cases[] = {
        {nullptr, "de_DE.UTF-8", "en_US.UTF-8", "de_DE"},
        {"fr_FR.UTF-8", "de_DE.UTF-8", "en_US.UTF-8", "fr_FR"},
        {nullptr, nullptr, "sv_SE@euro", "sv_SE"},
        {nullptr, "C.UTF-8", "de_DE", ""},
        {nullptr, nullptr, nullptr, ""},
    };
    const auto set = [](const char* name, const char* value) {
        value ? setenv(name, value, 1) : unsetenv(name);
    };
    // The current values are saved first so the cases below do not change the environment seen by
    // later tests.
    std::vector<std::pair<const char*, std::optional<std::string>>> saved;
    for (const char* name : {"LC_ALL", "LC_TIME", "LANG"}) {
        const char* value = std::getenv(name);
        saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    for (const auto& c : cases) {
        set("LC_ALL", c.all);
        set("LC_TIME", c.time);
        set("LANG", c.lang);
        EXPECT_EQ(dateLocaleFromEnvironment(), c.want);
    }
    // EXPECT failures do not stop the test, so this restore always runs.
    for (const auto& [name, value] : saved) {
        set(name, value ? value->c_str() : nullptr);
    }
}

} // namespace
