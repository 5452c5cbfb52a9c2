#include "runtime/AltSignalStack.h"
#include "runtime/SerialQueue.h"

#include <csignal>
#include <future>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using velmo::runtime::AltSignalStack;
using velmo::runtime::SerialQueue;

namespace {

struct JobSeen {
    std::thread::id thread;
    bool altStack = false;
    std::size_t altStackSize = 0;
};

JobSeen seeHere() {
    stack_t ss{};
    ::sigaltstack(nullptr, &ss);
    return {std::this_thread::get_id(), (ss.ss_flags & SS_DISABLE) == 0, ss.ss_size};
}

} // namespace

TEST(SerialQueue, RunsJobsInOrderOnOneThreadOfItsOwnWithASignalStack) {
    std::vector<JobSeen> seen;
    std::vector<int> order;
    {
        SerialQueue queue;
        for (int i = 0; i < 3; ++i) {
            queue.post([&, i] {
                seen.push_back(seeHere());
                order.push_back(i);
            });
        }
        queue.drain();
        EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    }
    ASSERT_EQ(seen.size(), 3u);
    for (const auto& s : seen) {
        EXPECT_NE(s.thread, std::this_thread::get_id());
        EXPECT_EQ(s.thread, seen[0].thread);
        // A stack overflow in a job still finds a stack for the crash handler.
        EXPECT_TRUE(s.altStack);
        EXPECT_GE(s.altStackSize, AltSignalStack::usableSize());
    }
}

TEST(SerialQueue, GoingAwayRunsWhatIsQueuedFirst) {
    std::promise<void> release;
    auto held = release.get_future().share();
    std::vector<int> ran;
    {
        SerialQueue queue;
        queue.post([held, &ran] {
            held.wait();
            ran.push_back(1);
        });
        queue.post([&ran] { ran.push_back(2); });
        queue.post([&ran] { ran.push_back(3); });
        release.set_value();
    }
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}
