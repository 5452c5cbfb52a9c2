#include "runtime/Completion.h"
#include "runtime/ManualScheduler.h"
#include "runtime/SerialQueue.h"
#include "runtime/Task.h"

#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using velmo::runtime::Completion;
using velmo::runtime::ManualScheduler;
using velmo::runtime::Task;

namespace {

// Waits for `c` and records what it got, tagged, in `seen`.
Task<> awaitInto(Completion<std::string> c, std::string tag,
                 std::vector<std::pair<std::string, std::optional<std::string>>>* seen) {
    auto v = co_await c;
    seen->emplace_back(tag, std::move(v));
}

// Waits on a completion it keeps no copy of, as a coroutine does on its owner's.
Task<> waitWithoutACopy(const Completion<std::string>& c, std::optional<std::string>* out,
                        bool* resumed) {
    *out = co_await c;
    *resumed = true;
}

} // namespace

TEST(Completion, WaitersGoOnInLaterPassesInTheOrderTheyCameWithTheFirstValue) {
    ManualScheduler s;
    Completion<std::string> c(s);
    std::vector<std::pair<std::string, std::optional<std::string>>> seen;
    awaitInto(c, "a", &seen);
    awaitInto(c, "b", &seen);
    awaitInto(c, "c", &seen);

    c.complete("first");
    EXPECT_TRUE(seen.empty()) << "never inside complete()";
    EXPECT_EQ(s.pendingCount(), 3u) << "one pass each";
    c.complete("second");
    s.runPending();
    using Seen = std::vector<std::pair<std::string, std::optional<std::string>>>;
    EXPECT_EQ(seen, (Seen{{"a", "first"}, {"b", "first"}, {"c", "first"}}));

    // Completed before it is awaited: the value is there at once.
    awaitInto(c, "late", &seen);
    EXPECT_EQ(seen.back(), (std::pair<std::string, std::optional<std::string>>{"late", "first"}));
    EXPECT_EQ(s.pendingCount(), 0u);
}

TEST(Completion, DroppingTheLastCopyLetsTheWaitersGoOnWithNothing) {
    ManualScheduler s;
    auto owner = std::make_unique<Completion<std::string>>(s);
    auto timer = std::make_unique<Completion<std::string>>(*owner); // another holder, e.g. a timer
    std::optional<std::string> got = "untouched";
    bool resumed = false;
    waitWithoutACopy(*owner, &got, &resumed);

    owner.reset();
    s.runPending();
    EXPECT_FALSE(resumed) << "a copy is left that may still complete it";
    timer.reset();
    EXPECT_FALSE(resumed) << "never inside the destructor";
    s.runPending();
    EXPECT_TRUE(resumed);
    EXPECT_EQ(got, std::nullopt);
}

TEST(Completion, AProducerMayCompleteAfterTheAwaitingObjectIsGone) {
    ManualScheduler s;
    std::optional<std::string> got;
    bool resumed = false;
    auto timer = [&] {
        // The object that started the wait, and the completion it owned, go away at once; the
        // producer's copy keeps the result.
        Completion<std::string> owned(s);
        waitWithoutACopy(owned, &got, &resumed);
        return s.after(1s, [producer = owned] { producer.complete("late"); });
    }();
    s.advance(1s);
    EXPECT_TRUE(resumed);
    EXPECT_EQ(got, "late");
}

TEST(Completion, AWorkerHandsItsResultBackThroughThePost) {
    ManualScheduler s;
    velmo::runtime::SerialQueue worker;
    Completion<std::string> c(s);
    std::vector<std::pair<std::string, std::optional<std::string>>> seen;
    awaitInto(c, "main", &seen);
    worker.post(
        [&s, c]() mutable { s.post([c = std::move(c)] { c.complete("from the worker"); }); });
    worker.drain();
    EXPECT_TRUE(seen.empty());
    s.runPending();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].second, "from the worker");
}
