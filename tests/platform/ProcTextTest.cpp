#include "platform/linux/ProcText.h"

#include <clocale>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <utility>

using namespace velmo;
namespace proctext = platform::proctext;
using platform::CpuTicks;

namespace {

// Switches LC_NUMERIC to a comma-decimal locale for its lifetime, the way QCoreApplication does
// from LANG/LC_ALL.
class CommaDecimalLocale {
public:
    CommaDecimalLocale() {
        saved_ = std::setlocale(LC_NUMERIC, nullptr);
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8",
                                 "nl_NL.UTF-8", "it_IT.UTF-8", "es_ES.UTF-8", "ru_RU.UTF-8"}) {
            if (std::setlocale(LC_NUMERIC, name) && *std::localeconv()->decimal_point == ',') {
                active_ = true;
                return;
            }
        }
        std::setlocale(LC_NUMERIC, saved_.c_str());
    }
    ~CommaDecimalLocale() { std::setlocale(LC_NUMERIC, saved_.c_str()); }
    bool active() const { return active_; }

private:
    std::string saved_;
    bool active_ = false;
};

} // namespace

TEST(ProcText, DecimalsReadTheSameUnderACommaDecimalLocale) {
    CommaDecimalLocale locale;
    if (!locale.active()) {
        GTEST_SKIP()
            << "no comma-decimal locale installed (localedef -i de_DE -f UTF-8 de_DE.UTF-8)";
    }
    const auto stall = proctext::parsePressure("some avg10=12.50 avg60=0.00 avg300=0.00 total=1\n"
                                               "full avg10=2.25 avg60=0.00 avg300=0.00 total=1\n");
    ASSERT_TRUE(stall);
    EXPECT_DOUBLE_EQ(stall->someAvg10, 12.5);
    EXPECT_DOUBLE_EQ(stall->fullAvg10, 2.25);
    EXPECT_FALSE(proctext::parsePressure("some avg10=12,50 avg60=0,00 avg300=0,00 total=1\n"));
}

TEST(ProcText, PressureNeedsASomeLine) {
    EXPECT_FALSE(proctext::parsePressure("full avg10=50.00 avg60=0 avg300=0 total=1\n"));
    EXPECT_FALSE(proctext::parsePressure(""));
}

TEST(ProcText, CpuLineGroupsTicks) {
    // user nice system idle iowait irq softirq steal guest guest_nice
    const auto ticks = proctext::parseCpuTicks("cpu  24049 5152 7248 524381 1068 11 190 136 0 0\n"
                                               "cpu0 1 2 3 4 5 6 7 8 9 10\nbtime 1797273115\n");
    ASSERT_TRUE(ticks);
    EXPECT_EQ(*ticks, (CpuTicks{24049, 5152, 7248 + 11 + 190 + 136, 524381 + 1068}));
    EXPECT_FALSE(proctext::parseCpuTicks("cpu  1 2 3\n"));
    EXPECT_FALSE(proctext::parseCpuTicks("cpu  1 2 3 4 5 6 7 8 9 10"));
    EXPECT_FALSE(proctext::parseCpuTicks("intr 1 2 3 4\n"));
}

TEST(ProcText, RunningTasksOfStat) {
    const std::pair<const char*, std::optional<std::uint32_t>> cases[] = {
        {"cpu  1 2 3 4 5 6 7 8 0 0\nprocesses 412893\nprocs_running 3\nprocs_blocked 16\n", 3},
        {"procs_running 0\n", 0},
        {"procs_blocked 16\n", std::nullopt},
        {"procs_running 12", std::nullopt}, // cut off: "12" may be the start of "120"
        {"procs_running\n", std::nullopt},
        {"procs_running -1\n", std::nullopt},
        {"procs_running 4294967296\n", std::nullopt},
        {"procs_running_total 5\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(proctext::parseRunningTasks(text), expected) << text;
    }
}

TEST(ProcText, OnlineProcessorList) {
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"0-7\n", 8},
        {"0\n", 1},
        {"0-3,6\n", 5},
        {"0,2-3,8-9\n", 5},
        {"", std::nullopt},
        {"3-1\n", std::nullopt},
        {"0-\n", std::nullopt},
        {"a-b\n", std::nullopt},
        {"0,,1\n", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(proctext::parseCpuList(text), expected) << text;
    }
}

TEST(ProcText, ProcStatNamesAndTruncation) {
    platform::ProcStat s;
    ASSERT_TRUE(proctext::parseProcStat(
        "42 (a) (b)) R 7 42 42 0 -1 4194304 1 0 0 0 300 200 0 0 20 0 1 0 999 1000 77 0\n", s));
    EXPECT_EQ(s.name, "a) (b)");
    EXPECT_EQ(s.parentPid, 7);
    EXPECT_EQ(s.userTicks, 300u);
    EXPECT_EQ(s.systemTicks, 200u);
    EXPECT_EQ(s.startTicks, 999u);
    EXPECT_EQ(s.residentPages, 77u);
    for (const char* bad : {"", "42 (abc", "42 (a) R 7 42",
                            "x (a) R 7 42 42 0 -1 0 1 0 0 0 3 2 0 0 20 0 1 0 9 1 7 0\n"}) {
        EXPECT_FALSE(proctext::parseProcStat(bad, s)) << bad;
    }
    EXPECT_EQ(proctext::stripDeleted("/tmp/a (deleted)"), "/tmp/a");
}
