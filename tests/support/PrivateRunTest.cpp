// What a test that starts the app does where no /run of its own can be made for it.
#include "tests/support/PrivateRun.h"

#include <gtest/gtest.h>

namespace {

using velmo::test::privateRunVerdict;
using Act = velmo::test::PrivateRunVerdict::Act;

TEST(PrivateRun, WithoutOneATestSkipsAndUnderCiFailsSayingWhy) {
    const std::optional<std::string> why = "user namespaces are off";
    struct Case {
        std::optional<std::string> unavailable;
        const char* ci;
        Act act;
    };
    for (const Case& c :
         {Case{std::nullopt, nullptr, Act::run}, Case{std::nullopt, "true", Act::run},
          Case{why, nullptr, Act::skip}, Case{why, "", Act::skip}, Case{why, "false", Act::skip},
          Case{why, "0", Act::skip}, Case{why, "true", Act::fail}, Case{why, "TRUE", Act::fail},
          Case{why, "1", Act::fail}}) {
        SCOPED_TRACE(c.ci == nullptr ? "CI unset" : c.ci);
        const auto verdict = privateRunVerdict(c.unavailable, c.ci);
        EXPECT_EQ(verdict.act, c.act);
        if (c.act != Act::run) {
            EXPECT_TRUE(verdict.reason.starts_with(*why)) << verdict.reason;
        }
    }
}

} // namespace
