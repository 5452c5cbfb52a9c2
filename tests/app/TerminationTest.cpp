/*
 * Checks that ending the app, either from the status menu's quit item or from SIGTERM, continues
 * every tracked suspended process and ends exactly once. StoppedChildren forks real processes and
 * stops them with SIGSTOP, and the test tracks them as suspended apps. The Termination fixture
 * pins the wall clock and makes the fake connector answer every request before build(). Each test
 * then launches through the LaunchRig, triggers termination, and checks the quit count and the
 * continue status of each child.
 */
#include "app/TerminationSignals.h"
#include "tests/app/LaunchRig.h"
#include "tests/support/EventLoop.h"

#include <csignal>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace velmo;
using namespace std::chrono_literals;

namespace {

// Two stopped children the app tracks as suspended; each is reaped when the test ends.
struct StoppedChildren {
    std::vector<pid_t> pids;
    StoppedChildren() {
        for (int i = 0; i < 2; ++i) {
            // The child branch never leaves its pause loop, so it does not run any test code.
            const pid_t pid = ::fork();
            if (pid == 0) {
                for (;;) {
                    ::pause();
                }
            }
            ::kill(pid, SIGSTOP);
            // Waiting with WUNTRACED returns only once the child is stopped, so it is really
            // suspended before it is tracked.
            int status = 0;
            ::waitpid(pid, &status, WUNTRACED);
            pids.push_back(pid);
        }
    }
    // SIGKILL also ends a stopped child, and waitpid reaps it, so no child outlives the test.
    ~StoppedChildren() {
        for (const pid_t pid : pids) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    // True once the child reported that it was continued.
    static bool continued(pid_t pid) {
        // WNOHANG keeps the check from blocking: if no continue has been reported yet, it returns
        // false.
        int status = 0;
        return ::waitpid(pid, &status, WCONTINUED | WNOHANG) == pid && WIFCONTINUED(status);
    }
};

struct Termination : ::testing::Test, test::LaunchRig {
    void SetUp() override {
        // A fixed wall time gives the tracking entries a known timestamp.
        sched.setWallNow(runtime::WallTime(std::chrono::sys_days{std::chrono::year{2025} / 3 / 1}));
        // Every helper request gets success code 0 and "ok" after 50 ms, so helper calls made
        // while quitting do not fail.
        platform.fake.connectorFake.autoReply = [](const protocol::Request&)
            -> std::optional<std::pair<runtime::Duration, protocol::HelperReply>> {
            return std::pair{runtime::Duration(50ms), protocol::HelperReply{0, "ok"}};
        };
        // build() runs after the fakes are set up, so the built services see them.
        build();
    }
};

TEST_F(Termination, QuitResumesBothSuspendedAppsThenEnds) {
    StoppedChildren children;
    auto& d = launch();
    for (const pid_t pid : children.pids) {
        // Each child is tracked under the same bundle id and name, stamped with the pinned wall
        // time.
        services->suspendedApps().track(pid, {"org.example.App", "App", sched.wallNow()});
    }
    const auto menu = d.statusMenu();
    const auto quit = std::find_if(menu.begin(), menu.end(),
                                   [](const auto& i) { return i.title == "Quit Velmo"; });
    ASSERT_NE(quit, menu.end());
    EXPECT_EQ(quit->shortcut, "Ctrl+Q");
    quit->action();
    // Second activation while ending: quits must stay at 1.
    quit->action(); // a second request while ending adds nothing

    EXPECT_EQ(quits, 1);
    for (const pid_t pid : children.pids) {
        EXPECT_TRUE(StoppedChildren::continued(pid)) << pid;
    }
    EXPECT_TRUE(services->suspendedApps().suspendedPIDs.get().empty());
    // Ending also stops the monitor's timer, so nothing keeps firing afterwards.
    EXPECT_FALSE(services->monitor().timerRunning());
}

TEST_F(Termination, SigtermTakesTheSameRoad) {
    StoppedChildren children;
    auto& d = launch();
    for (const pid_t pid : children.pids) {
        services->suspendedApps().track(pid, {"org.example.App", "App", sched.wallNow()});
    }
    // The signal watcher calls the same requestTermination as the menu path.
    app::TerminationSignals watch([&d] { d.requestTermination(); });
    ASSERT_TRUE(watch.installed());
    ::raise(SIGTERM);
    // The signal is handled asynchronously, so the test polls until the quit has happened instead
    // of checking right away.
    ASSERT_TRUE(test::waitUntil([this] { return quits > 0; }));
    EXPECT_EQ(quits, 1);
    for (const pid_t pid : children.pids) {
        EXPECT_TRUE(StoppedChildren::continued(pid)) << pid;
    }
}

} // namespace
