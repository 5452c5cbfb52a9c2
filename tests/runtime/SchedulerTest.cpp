#include "runtime/ManualScheduler.h"
#include "runtime/QtScheduler.h"
#include "runtime/Task.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using velmo::runtime::Cancellable;
using velmo::runtime::CancelSource;
using velmo::runtime::CancelToken;
using velmo::runtime::ManualScheduler;
using velmo::runtime::QtScheduler;
using velmo::runtime::Scheduler;
using velmo::runtime::SteadyTime;
using velmo::runtime::Task;

TEST(ManualScheduler, RunsDueWorkInDeadlineOrderThenPostingOrder) {
    ManualScheduler s;
    std::vector<std::string> ran;
    auto c = s.after(30ms, [&] { ran.emplace_back("30a"); });
    auto a = s.after(10ms, [&] { ran.emplace_back("10"); });
    auto d = s.after(30ms, [&] { ran.emplace_back("30b"); });
    s.post([&] { ran.emplace_back("posted"); });
    auto late = s.after(31ms, [&] { ran.emplace_back("31"); });

    s.advance(30ms);
    EXPECT_EQ(ran, (std::vector<std::string>{"posted", "10", "30a", "30b"}));
    s.advance(1ms);
    EXPECT_EQ(ran.back(), "31");
}

TEST(ManualScheduler, ClocksMoveWithEachDueItemAndWorkScheduledOnTheWayRuns) {
    ManualScheduler s;
    const SteadyTime start = s.now();
    const auto wallStart = s.wallNow();
    std::vector<std::chrono::nanoseconds> seenAt;
    Cancellable inner;
    auto outer = s.after(10ms, [&] {
        seenAt.push_back(s.now() - start);
        inner = s.after(5ms, [&] { seenAt.push_back(s.now() - start); });
    });
    s.advance(1s);
    ASSERT_EQ(seenAt.size(), 2u);
    EXPECT_EQ(seenAt[0], 10ms);
    EXPECT_EQ(seenAt[1], 15ms);
    EXPECT_EQ(s.now() - start, 1s);
    EXPECT_EQ(s.wallNow() - wallStart, 1s);
}

TEST(ManualScheduler, AStallMovesTheClocksAndWorkDueMeanwhileRunsLateInItsOrder) {
    ManualScheduler s;
    const SteadyTime start = s.now();
    const auto wallStart = s.wallNow();
    std::vector<std::pair<std::string, std::chrono::nanoseconds>> ran;
    auto a = s.after(3s, [&] { ran.emplace_back("a", s.now() - start); });
    auto b = s.after(5s, [&] { ran.emplace_back("b", s.now() - start); });
    // Blocking work at 1 s holds the loop for 8 s: nothing runs inside the stall.
    auto blocker = s.after(1s, [&] {
        s.stall(8s);
        ran.emplace_back("blocker", s.now() - start);
    });
    s.advance(2s);
    ASSERT_EQ(ran.size(), 1u);
    EXPECT_EQ(ran[0], (std::pair<std::string, std::chrono::nanoseconds>{"blocker", 9s}));
    EXPECT_EQ(s.now() - start, 9s); // the clocks never go back to the advance's own target
    EXPECT_EQ(s.wallNow() - wallStart, 9s);
    s.runPending();
    ASSERT_EQ(ran.size(), 3u);
    EXPECT_EQ(ran[1], (std::pair<std::string, std::chrono::nanoseconds>{"a", 9s}));
    EXPECT_EQ(ran[2], (std::pair<std::string, std::chrono::nanoseconds>{"b", 9s}));
}

TEST(ManualScheduler, CancelledOrDroppedHandlesNeverRunButDetachedOnesDo) {
    ManualScheduler s;
    int ran = 0;
    auto kept = s.after(1ms, [&] { ran += 1; });
    kept.cancel();
    {
        auto dropped = s.after(1ms, [&] { ran += 10; });
    }
    s.after(1ms, [&] { ran += 100; }).detach();
    s.advance(5ms);
    EXPECT_EQ(ran, 100);
}

TEST(QtScheduler, NeverRunsWorkBeforeItsDeadline) {
    QtScheduler s;
    // Sub-millisecond parts are where rounding down would fire early.
    const std::vector<std::chrono::nanoseconds> delays = {0ns, 300us,        1500us,
                                                          2ms, 16'666'666ns, 3'999'999ns};
    std::vector<Cancellable> handles;
    int done = 0;
    std::vector<std::chrono::nanoseconds> early;
    for (auto d : delays) {
        const SteadyTime due = s.now() + d;
        handles.push_back(s.after(d, [&, due] {
            if (s.now() < due) {
                early.push_back(due - s.now());
            }
            ++done;
        }));
    }
    QEventLoop loop;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (done < static_cast<int>(delays.size()) && std::chrono::steady_clock::now() < giveUp) {
        loop.processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    ASSERT_EQ(done, static_cast<int>(delays.size()));
    EXPECT_TRUE(early.empty());
}

TEST(QtScheduler, PostRunsOnALaterPassInOrder) {
    QtScheduler s;
    std::vector<int> ran;
    s.post([&] { ran.push_back(1); });
    s.post([&] { ran.push_back(2); });
    EXPECT_TRUE(ran.empty());
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

namespace {

struct Sleeper {
    explicit Sleeper(Scheduler& s) : sched(&s) {}
    Scheduler* sched;
    int steps = 0;
    std::vector<bool> results;
    velmo::runtime::Lifetime lifetime;

    static Task<> run(Sleeper* self, CancelToken alive, Scheduler* sched) {
        for (int i = 0; i < 3; ++i) {
            const bool full = co_await sched->sleep(1s, alive);
            if (alive.cancelled()) {
                co_return;
            }
            self->results.push_back(full);
            ++self->steps;
        }
    }
    void start() { run(this, lifetime.token(), sched); }
};

} // namespace

TEST(Coroutines, SleepResumesAfterItsTimeOnALaterPass) {
    ManualScheduler s;
    Sleeper sl(s);
    sl.start();
    s.advance(999ms);
    EXPECT_EQ(sl.steps, 0);
    s.advance(1ms);
    EXPECT_EQ(sl.steps, 1);
    s.advance(2s);
    EXPECT_EQ(sl.steps, 3);
    EXPECT_EQ(sl.results, (std::vector<bool>{true, true, true}));
}

TEST(Coroutines, OwnerDestroyedMidSleepIsNeverTouchedAgain) {
    ManualScheduler s;
    auto sl = std::make_unique<Sleeper>(s);
    sl->start();
    s.advance(1s);
    ASSERT_EQ(sl->steps, 1);
    sl.reset(); // AddressSanitizer reports any later write to the freed owner.
    s.advance(10s);
    EXPECT_EQ(s.pendingCount(), 0u);
}

TEST(Coroutines, CancelledSleepEndsEarlyOnALaterPassAndSaysSo) {
    ManualScheduler s;
    CancelSource source;
    std::optional<bool> result;
    auto body = [](Scheduler* sched, CancelToken t, std::optional<bool>* out) -> Task<> {
        *out = co_await sched->sleep(1h, t);
    };
    body(&s, source.token(), &result);
    source.cancel();
    EXPECT_FALSE(result.has_value()); // not inside cancel()
    s.runPending();
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(*result);
}
