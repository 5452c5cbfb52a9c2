/*
 * Turns clock readings into whole seconds plus milliseconds since the epoch and prints them as UTC
 * text using integer arithmetic only. Seconds are split into days and time of day, days become a
 * calendar date, and each field is zero-padded into a SafeText. text and fileName both run write
 * into a 64-byte stack buffer, enough for the 24-character stamp plus ".txt".
 */
#include "diagnostics/CrashTime.h"

#include "diagnostics/SafeText.h"

#include <ctime>

namespace velmo::diagnostics {
namespace {

struct CivilDate {
    std::int64_t year;
    int month;
    int day;
};

// Days since 1970-01-01 to a proleptic Gregorian date (Howard Hinnant's civil_from_days).
CivilDate civilFromDays(std::int64_t z) {
    // Traced for z = 0: era 4, doe 135080, yoe 369, doy 306, mp 10, giving month 1, day 1 and year
    // 369 + 1600 + 1 = 1970.
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    return {yoe + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    // Rounds toward negative infinity where C++ division truncates: floorDiv(-1500, 1000) is -1
    // minus 1 = -2, so a time 1.5 s before the epoch becomes seconds -2, millis 500.
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

} // namespace

CrashTime CrashTime::now() {
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    // Truncating the nanoseconds keeps millis in 0 to 999.
    return {static_cast<std::int64_t>(ts.tv_sec), static_cast<int>(ts.tv_nsec / 1'000'000)};
}

CrashTime CrashTime::from(std::chrono::system_clock::time_point t) {
    const auto ms = std::chrono::floor<std::chrono::milliseconds>(t).time_since_epoch().count();
    return {floorDiv(ms, 1000), static_cast<int>(ms - floorDiv(ms, 1000) * 1000)};
}

CrashTime CrashTime::plusOneMillisecond() const {
    // 999 carries into the next second: {10, 999} becomes {11, 0}.
    return millis >= 999 ? CrashTime{seconds + 1, 0} : CrashTime{seconds, millis + 1};
}

void CrashTime::write(SafeText& out, bool forFileName) const {
    // Example: seconds 90061 give days 1 and secOfDay 3661, written as 1970-01-02T01:01:01.
    const std::int64_t days = floorDiv(seconds, 86400);
    const std::int64_t secOfDay = seconds - days * 86400;
    const CivilDate d = civilFromDays(days);
    const char* colon = forFileName ? "-" : ":";
    out.appendZeroPadded(d.year, 4).append("-").appendZeroPadded(d.month, 2).append("-");
    out.appendZeroPadded(d.day, 2).append("T").appendZeroPadded(secOfDay / 3600, 2).append(colon);
    out.appendZeroPadded(secOfDay / 60 % 60, 2).append(colon).appendZeroPadded(secOfDay % 60, 2);
    out.append(".").appendZeroPadded(millis, 3).append("Z");
}

std::string CrashTime::text() const {
    char buf[64];
    SafeText t(buf, sizeof buf);
    write(t);
    return std::string(t.view());
}

std::string CrashTime::fileName() const {
    char buf[64];
    SafeText t(buf, sizeof buf);
    write(t, true);
    t.append(".txt");
    return std::string(t.view());
}

} // namespace velmo::diagnostics
