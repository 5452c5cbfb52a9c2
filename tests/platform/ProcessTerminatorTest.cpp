#include "platform/linux/LinuxProcessTerminator.h"
#include "platform/linux/ProcProcessSource.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>

namespace velmo::platform {
namespace {

using namespace std::chrono_literals;
using Outcome = ProcessTerminator::Outcome;

// A sleeper, and how the process table names it.
class ProcessTerminatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sleeper.started());
        ProcStat stat;
        ASSERT_TRUE(table.readStat(sleeper.pid(), stat));
        self = {sleeper.pid(), stat.startTicks};
    }

    test::ChildProcess sleeper{"/bin/sleep", {"30"}};
    ProcProcessSource table{SysRoot{}};
    LinuxProcessTerminator terminator{SysRoot{}};
    ProcessIdentity self;
};

TEST_F(ProcessTerminatorTest, OnlyTheProcessSeenIsAskedToEnd) {
    // The pid with another start is another process that took it over: never signalled.
    for (const auto other : {self.startTicks + 1, self.startTicks - 1}) {
        EXPECT_EQ(terminator.terminate({self.pid, other}), Outcome::gone);
    }
    EXPECT_FALSE(sleeper.exitWithin(100ms)) << "left running";

    EXPECT_EQ(terminator.terminate(self), Outcome::sent);
    const auto status = sleeper.exitWithin(5s);
    ASSERT_TRUE(status);
    ASSERT_TRUE(WIFSIGNALED(*status));
    EXPECT_EQ(WTERMSIG(*status), SIGTERM);

    // Reaped: the pid names nothing now.
    EXPECT_EQ(terminator.terminate(self), Outcome::gone);
    EXPECT_EQ(terminator.terminate({0, 0}), Outcome::gone);
}

// The start comes from the table under the root: one that says the pid started at another time
// keeps the live process from being signalled.
TEST_F(ProcessTerminatorTest, TheStartIsReadUnderTheRoot) {
    test::TempDir root;
    const std::string pid = std::to_string(self.pid);
    root.write("proc/" + pid + "/stat", pid + " (sleep) S 1 1 1 0 -1 0 0 0 0 0 0 0 0 0 20 0 1 0 " +
                                            std::to_string(self.startTicks + 7) + " 1 1\n");
    LinuxProcessTerminator elsewhere{SysRoot{root.path()}};
    EXPECT_EQ(elsewhere.terminate(self), Outcome::gone);
    EXPECT_FALSE(sleeper.exitWithin(100ms));
}

TEST_F(ProcessTerminatorTest, TheOwnerIsTheUserTheProcessRunsAs) {
    EXPECT_EQ(table.readOwner(sleeper.pid()), static_cast<std::uint32_t>(::geteuid()));
    ASSERT_EQ(terminator.terminate(self), Outcome::sent);
    ASSERT_TRUE(sleeper.exitWithin(5s));
    EXPECT_EQ(table.readOwner(sleeper.pid()), std::nullopt) << "gone";
}

} // namespace
} // namespace velmo::platform
