#pragma once

// Kept apart from PrivateRun.h, which the benchmarks share and which stays free of GoogleTest.
#include "tests/support/PrivateRun.h"

#include <gtest/gtest.h>

// In the SetUp or body of a test that starts the app: skips or fails it as privateRunVerdict()
// says, returning from the function.
#define VELMO_SKIP_WITHOUT_PRIVATE_RUN()                                                           \
    do {                                                                                           \
        using VelmoAct = ::velmo::test::PrivateRunVerdict::Act;                                    \
        if (const auto velmoVerdict = ::velmo::test::privateRunVerdict();                          \
            velmoVerdict.act == VelmoAct::fail) {                                                  \
            GTEST_FAIL() << velmoVerdict.reason;                                                   \
        } else if (velmoVerdict.act == VelmoAct::skip) {                                           \
            GTEST_SKIP() << velmoVerdict.reason;                                                   \
        }                                                                                          \
    } while (false)
