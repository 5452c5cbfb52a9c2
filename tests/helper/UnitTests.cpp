#include "helper/CommandRunner.h"
#include "helper/ListenSocket.h"
#include "helper/LogLimiter.h"
#include "helper/ProcessSignaller.h"

#include <csignal>
#include <gtest/gtest.h>

namespace velmo::helper {
namespace {

TEST(LogLimiterTest, FloodIsCutToAFewLinesAndACount) {
    using namespace std::chrono_literals;
    LogLimiter limiter(2, 1s);
    const LogLimiter::Clock::time_point t0{};
    using Lines = std::vector<std::string>;
    EXPECT_EQ(limiter.admit("a", t0), Lines{"a"});
    EXPECT_EQ(limiter.admit("b", t0 + 100ms), Lines{"b"});
    EXPECT_EQ(limiter.admit("c", t0 + 200ms), Lines{});
    EXPECT_EQ(limiter.admit("d", t0 + 999ms), Lines{});
    EXPECT_EQ(limiter.admit("e", t0 + 1s), (Lines{"suppressed 2 similar lines", "e"}));
    EXPECT_EQ(limiter.admit("f", t0 + 1500ms), Lines{"f"});
    EXPECT_EQ(limiter.admit("g", t0 + 5s), Lines{"g"});
}

TEST(ListenSocketTest, OnlyWellFormedValuesForThisProcessCount) {
    EXPECT_EQ(parseListenFds("100", "1", 100), 1);
    EXPECT_EQ(parseListenFds("100", "2", 100), 2);
    EXPECT_EQ(parseListenFds("101", "1", 100), std::nullopt);
    EXPECT_EQ(parseListenFds(nullptr, "1", 100), std::nullopt);
    EXPECT_EQ(parseListenFds("100", nullptr, 100), std::nullopt);
    EXPECT_EQ(parseListenFds("100", "0", 100), std::nullopt);
    EXPECT_EQ(parseListenFds("100", "-1", 100), std::nullopt);
    EXPECT_EQ(parseListenFds("100x", "1", 100), std::nullopt);
    EXPECT_EQ(parseListenFds("100", "1 ", 100), std::nullopt);
    EXPECT_EQ(parseListenFds("", "1", 100), std::nullopt);
}

TEST(ProcessSignallerTest, AllowsOnlyTheListedSignals) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGCONT, SIGSTOP, SIGKILL}) {
        EXPECT_TRUE(isAllowedSignal(sig)) << sig;
    }
    for (int sig : {0, -1, SIGSEGV, SIGUSR1, SIGQUIT, SIGABRT, SIGCHLD, 64, 65, 1000}) {
        EXPECT_FALSE(isAllowedSignal(sig)) << sig;
    }
}

TEST(ProcessSignallerTest, ReadsRealAndEffectiveUids) {
    const auto uids = parseStatusUids("Name:\tx\nUid:\t1000\t0\t0\t0\nGid:\t1\t1\t1\t1\n");
    ASSERT_TRUE(uids);
    EXPECT_EQ(uids->real, 1000u);
    EXPECT_EQ(uids->effective, 0u);
    EXPECT_FALSE(parseStatusUids("Name:\tx\n"));
    EXPECT_FALSE(parseStatusUids("Uid:\tabc\n"));
}

TEST(DecodeOutputTest, InvalidBytesEmptyTheWholeStream) {
    EXPECT_EQ(decodeOutput("abc", false), "abc");
    EXPECT_EQ(decodeOutput("ab\xFF", false), "");
    EXPECT_EQ(decodeOutput(std::string("a\0b", 3), false), "ab");
    EXPECT_EQ(decodeOutput("ab\xC3", true), "ab");
    EXPECT_EQ(decodeOutput("ab\xC3", false), "");
    EXPECT_EQ(decodeOutput("\xF0\x9F\x98", true), "");
}

} // namespace
} // namespace velmo::helper
