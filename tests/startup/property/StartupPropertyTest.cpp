#include "runtime/Log.h"
#include "tests/startup/property/Generator.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <map>
#include <set>
#include <string>

namespace velmo::startup::property {
namespace {

// How much to run: a number of sequences from a first seed, within a time budget. The defaults
// keep ./dev test within about a minute on two cores; an hour's run sets them from outside:
//   VELMO_PROPERTY_SEQUENCES  sequences per shard (0: until the time is up)
//   VELMO_PROPERTY_SEED       the first seed (sequence i of shard k runs seed + k + i × shards)
//   VELMO_PROPERTY_SECONDS    stop after this long (0: no limit)
//   VELMO_PROPERTY_KEEP_GOING 1: go on after a finding, shorten the first of each kind, and
//                             list the others one line each
//   VELMO_PROPERTY_LEAVE_OUT  ingredients left out, comma-separated (LeaveOut in Step.h)
struct Budget {
    std::uint64_t sequences = 700;
    std::uint64_t seed = 1;
    double seconds = 0;
    bool keepGoing = false;
    LeaveOut leaveOut;
};

std::uint64_t fromEnvironment(const char* name, std::uint64_t otherwise) {
    const char* value = std::getenv(name);
    return value && *value ? std::strtoull(value, nullptr, 10) : otherwise;
}

Budget budget() {
    Budget b;
    b.sequences = fromEnvironment("VELMO_PROPERTY_SEQUENCES", b.sequences);
    b.seed = fromEnvironment("VELMO_PROPERTY_SEED", b.seed);
    b.seconds = static_cast<double>(fromEnvironment("VELMO_PROPERTY_SECONDS", 0));
    b.keepGoing = fromEnvironment("VELMO_PROPERTY_KEEP_GOING", 0) != 0;
    if (const char* list = std::getenv("VELMO_PROPERTY_LEAVE_OUT")) {
        b.leaveOut = LeaveOut::parse(list);
    }
    return b;
}

// The daemon and the service log every move; thousands of sequences would flood the output.
class QuietLog {
public:
    QuietLog() {
        runtime::Log::setSink([](runtime::LogLevel, std::string_view, std::string_view) {});
    }
    ~QuietLog() { runtime::Log::setSink({}); }
    QuietLog(const QuietLog&) = delete;
    QuietLog& operator=(const QuietLog&) = delete;
};

std::string report(const Finding& finding, const Steps& shortest) {
    const auto v = replay(shortest, finding.leaveOut);
    return "seed " + std::to_string(finding.seed) +
           (finding.leaveOut == LeaveOut{} ? ""
                                           : " (leaving out " + finding.leaveOut.describe() + ")") +
           " broke " + finding.violation.rule + " after step " +
           std::to_string(finding.violation.step) + ": " + finding.violation.detail + "\n" +
           finding.story + "  shortest sequence (" + std::to_string(shortest.size()) +
           " steps), which breaks it after step " + std::to_string(v ? v->step : 0) + ": " +
           (v ? v->detail : "(no longer)") + "\n" + describe(shortest);
}

// A shape without the entries' names: one fault met on either desktop entry, or either unit, is
// reported once.
std::string familyOf(const Violation& v) {
    std::string family = shapeOf(v);
    for (const auto& [from, to] :
         std::vector<std::pair<std::string, std::string>>{{"Alpha", "D"},
                                                          {"Bravo", "D"},
                                                          {"Uniform", "U"},
                                                          {"Whiskey", "U"},
                                                          {"a.desktop", "d.desktop"},
                                                          {"b.desktop", "d.desktop"},
                                                          {"u.service", "s.service"},
                                                          {"w.service", "s.service"}}) {
        for (auto at = family.find(from); at != std::string::npos; at = family.find(from)) {
            family.replace(at, from.size(), to);
        }
    }
    return family;
}

constexpr int kShards = 4;

class StartupProperty : public ::testing::TestWithParam<int> {};

// Random sequences of what users and machines do, through the startup service and the daemon's
// core together; every rule holds after every step, and asking again with the faults gone
// finishes what the user last asked.
TEST_P(StartupProperty, RandomSequencesKeepEveryRule) {
    const QuietLog quiet;
    const Budget b = budget();
    const auto started = std::chrono::steady_clock::now();
    const auto elapsed = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    };
    std::map<std::string, int> broken;
    std::set<std::string> families;
    std::uint64_t ran = 0;
    for (std::uint64_t i = 0; b.sequences == 0 || i < b.sequences; ++i) {
        if (b.seconds > 0 && elapsed() > b.seconds) {
            break;
        }
        const std::uint64_t seed = b.seed + static_cast<std::uint64_t>(GetParam()) + i * kShards;
        ++ran;
        const auto finding = explore(seed, b.leaveOut);
        if (!finding) {
            continue;
        }
        ++broken[finding->violation.rule];
        if (families.insert(familyOf(finding->violation)).second || !b.keepGoing) {
            ADD_FAILURE() << report(*finding,
                                    shrink(finding->steps, finding->violation, finding->leaveOut));
        } else {
            std::cout << "seed " << seed << " broke " << finding->violation.rule << ": "
                      << finding->violation.detail << "\n";
        }
        if (!b.keepGoing) {
            break;
        }
    }
    std::cout << "shard " << GetParam() << ": " << ran << " sequences in " << elapsed() << " s";
    for (const auto& [rule, times] : broken) {
        std::cout << "; " << rule << " broken in " << times;
    }
    std::cout << "\n";
}

INSTANTIATE_TEST_SUITE_P(Shards, StartupProperty, ::testing::Range(0, kShards));

// For a person looking into a finding: the sequence of VELMO_PROPERTY_SEED, shortened, replayed
// with the state after each step. Run with --gtest_also_run_disabled_tests.
TEST(StartupPropertyTrace, DISABLED_OneSeedStepByStep) {
    const QuietLog quiet;
    const auto finding = explore(budget().seed, budget().leaveOut);
    if (!finding) {
        std::cout << "seed " << budget().seed << " breaks no rule\n";
        return;
    }
    const Steps shortest = shrink(finding->steps, finding->violation, finding->leaveOut);
    std::cout << report(*finding, shortest);
    replay(shortest, finding->leaveOut, &std::cout);
}

} // namespace
} // namespace velmo::startup::property
