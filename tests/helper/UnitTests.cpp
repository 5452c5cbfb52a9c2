/*
 * Unit tests of the daemon's small building blocks, each driven by literal inputs and hand-made
 * time points instead of the real clock, so every outcome is exact. The rate limiters are given a
 * start time and later instants as arguments, and each admit or take answers from that alone.
 * Filesystem checks get a fresh temporary folder per case. Parsers are fed literal strings, and
 * the thread test inspects its own stack from inside the thread.
 */
#include "helper/AcceptBudget.h"
#include "helper/CommandRunner.h"
#include "helper/ExecutableWatch.h"
#include "helper/ListenSocket.h"
#include "helper/LogLimiter.h"
#include "helper/ProcessSignaller.h"
#include "helper/SmallStackThread.h"

#include "tests/support/TempDir.h"
#include <cerrno>
#include <csignal>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace velmo::helper {
namespace {

TEST(LogLimiterTest, FloodIsCutToAFewLinesAndACount) {
    using namespace std::chrono_literals;
    // Two lines per one-second window. a and b fill the window opened at t0, and c and d are
    // dropped. e, at exactly one second after t0, opens a new window, whose output first reports
    // the two dropped lines; f at 1.5 s is that window's second line.
    LogLimiter limiter(2, 1s);
    const LogLimiter::Clock::time_point t0{};
    using Lines = std::vector<std::string>;
    EXPECT_EQ(limiter.admit("a", t0), Lines{"a"});
    EXPECT_EQ(limiter.admit("b", t0 + 100ms), Lines{"b"});
    EXPECT_EQ(limiter.admit("c", t0 + 200ms), Lines{});
    EXPECT_EQ(limiter.admit("d", t0 + 999ms), Lines{});
    EXPECT_EQ(limiter.admit("e", t0 + 1s), (Lines{"suppressed 2 similar lines", "e"}));
    EXPECT_EQ(limiter.admit("f", t0 + 1500ms), Lines{"f"});
    // g opens a window at 5 s and h is its second line, so i is dropped with nobody left to report
    // it until flush.
    EXPECT_EQ(limiter.admit("g", t0 + 5s), Lines{"g"});
    // A flood that stops still has its count said, when the daemon flushes its limiters.
    EXPECT_EQ(limiter.admit("h", t0 + 5s), Lines{"h"});
    EXPECT_EQ(limiter.admit("i", t0 + 5s), Lines{});
    EXPECT_EQ(limiter.flush(), Lines{"suppressed 1 similar lines"});
    EXPECT_EQ(limiter.flush(), Lines{});
    // flush already reported the count, so j opens a fresh window with no summary in front of it.
    EXPECT_EQ(limiter.admit("j", t0 + 6s), Lines{"j"}) << "counted once";
}

TEST(LogLimiterTest, EachUidHasItsOwnBudgetAndCount) {
    using namespace std::chrono_literals;
    // One line per second for each uid. The lambda supplies the words that follow the count in a
    // summary.
    PerUidLogLimiter limiters(1, 1s,
                              [](uid_t uid) { return "lines of uid " + std::to_string(uid); });
    const LogLimiter::Clock::time_point t0{};
    using Lines = std::vector<std::string>;
    EXPECT_EQ(limiters.forUid(7).admit("a", t0), Lines{"a"});
    EXPECT_EQ(limiters.forUid(7).admit("b", t0), Lines{});
    EXPECT_EQ(limiters.forUid(8).admit("c", t0), Lines{"c"});
    // Only uid 7 lost a line; uid 8's admitted line leaves nothing to report.
    EXPECT_EQ(limiters.flush(), Lines{"suppressed 1 lines of uid 7"});
}

TEST(AcceptBudgetTest, EachUidHasABurstThenARateAndRootIsNotCounted) {
    using namespace std::chrono_literals;
    // A burst of three, then one more per 100 ms. Traced: three yes and a no at 0 ms, and yes for
    // uid 2000. At 99 ms no token has come back, at 100 ms one has, and at 150 ms it is spent. By
    // 1000 ms the budget is back at three but no higher, so the fourth is refused.
    AcceptBudget budget(3, 100ms);
    const AcceptBudget::Clock::time_point t0{std::chrono::hours(1)};
    std::string taken;
    for (const auto& [uid, at] : std::vector<std::pair<uid_t, std::chrono::milliseconds>>{
             {1000, 0ms},
             {1000, 0ms},
             {1000, 0ms},
             {1000, 0ms}, // a burst of three, then no
             {2000, 0ms}, // another uid: its own
             {1000, 99ms},
             {1000, 100ms},
             {1000, 150ms}, // one per 100 ms after that
             {1000, 1000ms},
             {1000, 1000ms},
             {1000, 1000ms},
             {1000, 1000ms}, // full again, no more
         }) {
        taken += budget.take(uid, t0 + at) ? 'y' : 'n';
    }
    EXPECT_EQ(taken, "yyyny"
                     "nyn"
                     "yyyn");
    // Uid 0 is never refused, even a thousand times at one instant.
    for (int i = 0; i < 1000; ++i) {
        EXPECT_TRUE(budget.take(0, t0));
    }
}

TEST(AcceptBudgetTest, ManyUidsDoNotGrowItWithoutBound) {
    using namespace std::chrono_literals;
    // Ten thousand uids, each taking one token at its own millisecond.
    AcceptBudget budget(2, 10ms);
    const AcceptBudget::Clock::time_point t0{std::chrono::hours(1)};
    for (uid_t uid = 1; uid <= 10'000; ++uid) {
        EXPECT_TRUE(budget.take(uid, t0 + std::chrono::milliseconds(uid)));
    }
    // Pruned users start afresh with a full burst; a user still spending keeps its count.
    EXPECT_TRUE(budget.take(10'000, t0 + 10'000ms));
    // Uid 10,000 spent one of its two tokens in the loop and the second just above, so a third at
    // the same instant is refused. A pruned entry would have granted a fresh burst instead.
    EXPECT_FALSE(budget.take(10'000, t0 + 10'000ms));
}

TEST(ExecutableWatchTest, NoticesAFileRenamedOverTheRunningOneOrRemoved) {
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        void (*change)(const std::string& path);
        bool replaced;
    };
    const Case cases[] = {
        {"untouched", [](const std::string&) {}, false},
        {"touched in place",
         [](const std::string& p) { fs::last_write_time(p, fs::file_time_type::clock::now()); },
         false},
        {"a new file renamed over it",
         [](const std::string& p) {
             std::ofstream(p + ".new") << "v2";
             fs::rename(p + ".new", p);
         },
         true},
        {"removed", [](const std::string& p) { fs::remove(p); }, true},
        {"removed, a hard link kept",
         [](const std::string& p) {
             // The hard link keeps the old inode alive. The file written at the path afterwards is
             // still a different file, and it counts as replaced.
             fs::create_hard_link(p, p + ".old");
             fs::remove(p);
             std::ofstream(p) << "v2";
         },
         true},
    };
    for (const auto& c : cases) {
        velmo::test::TempDir dir;
        const auto path = dir.write("velmo-helper", "v1");
        const InstalledExecutableWatch watch(path, path);
        EXPECT_FALSE(watch.replaced()) << c.name;
        c.change(path);
        EXPECT_EQ(watch.replaced(), c.replaced) << c.name;
    }
    // A default-constructed watch looks at the binary that is running.
    EXPECT_FALSE(InstalledExecutableWatch().replaced()) << "this test binary, as it runs";
    EXPECT_FALSE(InstalledExecutableWatch("/no/such/image", "/no/such/image").replaced())
        << "never sure what runs: never a reason to stop";
}

TEST(ExecutableWatchTest, TheKernelsDeletedMarkIsTakenOffOnlyAtTheEnd) {
    bool deleted = false;
    EXPECT_EQ(withoutDeletedMark("/usr/libexec/velmo/velmo-helper (deleted)", deleted),
              "/usr/libexec/velmo/velmo-helper");
    EXPECT_TRUE(deleted);
    // A mark in the middle of the path is left in place.
    EXPECT_EQ(withoutDeletedMark("/opt/a (deleted)/velmo-helper", deleted),
              "/opt/a (deleted)/velmo-helper");
    EXPECT_FALSE(deleted);
}

TEST(ListenSocketTest, OnlyWellFormedValuesForThisProcessCount) {
    // The first value must equal the third as a plain decimal, and the second must be a positive
    // count. A suffix, trailing space, empty or missing value gives nullopt.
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

// Whether any page of [addr, addr + size) is mapped.
bool anyMapped(void* addr, std::size_t size) {
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    // mincore fills one byte per page, so the vector holds the size rounded up to whole pages.
    // ENOMEM is read as unmapped; success or any other error is read as mapped.
    std::vector<unsigned char> pages((size + page - 1) / page);
    return ::mincore(addr, size, pages.data()) == 0 || errno != ENOMEM;
}

TEST(SmallStackThreadTest, AJoinedThreadsStackIsGivenBack) {
    // A crowd's worth of threads, each touching most of its stack as a deep request would.
    for (int i = 0; i < 8; ++i) {
        void* stack = nullptr;
        std::size_t size = 0;
        SmallStackThread thread;
        ASSERT_TRUE(thread.start(
            [&] {
                pthread_attr_t attr;
                ASSERT_EQ(::pthread_getattr_np(::pthread_self(), &attr), 0);
                ::pthread_attr_getstack(&attr, &stack, &size);
                ::pthread_attr_destroy(&attr);
                // Both ends of 64 KiB are written, so the stack's pages are really touched.
                volatile char deep[64 * 1024];
                deep[0] = 1;
                deep[sizeof deep - 1] = 1;
            },
            kConnectionStackSize));
        thread.join();
        ASSERT_NE(stack, nullptr);
        EXPECT_GE(size, kConnectionStackSize);
        // Once the thread is joined, no page of its stack may remain mapped.
        EXPECT_FALSE(anyMapped(stack, size)) << "thread " << i << "'s stack is still mapped";
    }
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
    // The Uid line of a status file lists real, effective, saved and filesystem uids. Only the
    // first two are checked.
    const auto uids = parseStatusUids("Name:\tx\nUid:\t1000\t0\t0\t0\nGid:\t1\t1\t1\t1\n");
    ASSERT_TRUE(uids);
    EXPECT_EQ(uids->real, 1000u);
    EXPECT_EQ(uids->effective, 0u);
    EXPECT_FALSE(parseStatusUids("Name:\tx\n"));
    EXPECT_FALSE(parseStatusUids("Uid:\tabc\n"));
}

TEST(DecodeOutputTest, InvalidBytesEmptyTheWholeStream) {
    EXPECT_EQ(decodeOutput("abc", false), "abc");
    // Without the flag, one invalid byte empties the whole output, and NUL bytes are removed. With
    // the flag, a cut-off sequence at the end is dropped and the rest kept. Output that is nothing
    // but such a sequence still comes back empty.
    EXPECT_EQ(decodeOutput("ab\xFF", false), "");
    EXPECT_EQ(decodeOutput(std::string("a\0b", 3), false), "ab");
    EXPECT_EQ(decodeOutput("ab\xC3", true), "ab");
    EXPECT_EQ(decodeOutput("ab\xC3", false), "");
    EXPECT_EQ(decodeOutput("\xF0\x9F\x98", true), "");
}

} // namespace
} // namespace velmo::helper
