// What support/SkipRecordTest.cpp runs: one test that passes, two that skip, one with a reason
// over two lines and one with none.
#include <gtest/gtest.h>

TEST(SkipProbe, Passes) {
    SUCCEED();
}

TEST(SkipProbe, SkipsSayingWhy) {
    GTEST_SKIP() << "needs a thing\n  this machine lacks";
}

TEST(SkipProbe, SkipsSilently) {
    GTEST_SKIP();
}
