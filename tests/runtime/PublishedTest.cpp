#include "runtime/Published.h"
#include "runtime/ManualScheduler.h"
#include "runtime/NotificationCenter.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using velmo::runtime::ManualScheduler;
using velmo::runtime::NotificationCenter;
using velmo::runtime::Published;
using velmo::runtime::Subscription;

TEST(Published, ReplaysOnSubscribeAndDeliversEveryAssignmentAfterSetReturns) {
    ManualScheduler s;
    Published<int> p(s, 1);
    std::vector<int> seen;
    std::vector<int> storedWhenDelivered;
    auto sub = p.subscribe([&](const int& v) {
        seen.push_back(v);
        storedWhenDelivered.push_back(p.get());
    });
    EXPECT_TRUE(seen.empty());
    p.set(2);
    p.set(2); // equal values notify too
    p.set(3);
    EXPECT_TRUE(seen.empty()); // nothing inside set()
    s.runPending();
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 2, 3}));
    EXPECT_EQ(storedWhenDelivered, (std::vector<int>{3, 3, 3, 3}));
}

TEST(Published, ADeadSubscriberGetsNothingEvenWhenAlreadyPosted) {
    ManualScheduler s;
    Published<std::string> p(s, "a");
    int calls = 0;
    {
        auto sub = p.subscribe([&](const std::string&) { ++calls; });
        p.set("b");
    }
    p.set("c");
    s.runPending();
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(p.subscriberCount(), 0u);
}

TEST(NotificationCenter, DeliversLaterOnlyExactPayloadTypesAndOnlyToLiveObservers) {
    ManualScheduler s;
    NotificationCenter nc(s);
    std::vector<double> sizes;
    int untyped = 0;
    int other = 0;
    auto typed = nc.observe<double>("size", [&](const double& v) { sizes.push_back(v); });
    auto any = nc.observe("size", [&](const std::any&) { ++untyped; });
    auto gone = nc.observe("size", [&](const std::any&) { ++other; });
    auto elsewhere = nc.observe("other", [&](const std::any&) { ++other; });
    gone.reset();

    nc.post("size", 2.5);
    nc.post("size", 3); // int, not double: the typed observer ignores it
    nc.post("size", std::string{"x"});
    nc.post("size");
    EXPECT_TRUE(sizes.empty());
    s.runPending();
    EXPECT_EQ(sizes, (std::vector<double>{2.5}));
    EXPECT_EQ(untyped, 4);
    EXPECT_EQ(other, 0);
}
