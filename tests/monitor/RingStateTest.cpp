/*
 * Checks where ringStateFor draws its bands: below 0.55 is healthy, 0.55 up to just under 0.8 is
 * warming, and 0.8 and above is critical.
 */
#include "monitor/RingState.h"

#include <gtest/gtest.h>

using namespace velmo;

TEST(RingState, Bands) {
    using monitor::RingState;
    EXPECT_EQ(monitor::ringStateFor(0), RingState::healthy);
    EXPECT_EQ(monitor::ringStateFor(0.5499999), RingState::healthy);
    EXPECT_EQ(monitor::ringStateFor(0.55), RingState::warming);
    EXPECT_EQ(monitor::ringStateFor(0.7999999), RingState::warming);
    EXPECT_EQ(monitor::ringStateFor(0.8), RingState::critical);
    EXPECT_EQ(monitor::ringStateFor(0.85), RingState::critical);
}
