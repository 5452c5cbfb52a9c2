/*
 * Drives SuspendedAppsManager with a ManualScheduler, a FakeRunningAppRegistry and a signal sender
 * that records each (pid, signal) pair and returns failWith as its error. Registry events are
 * delivered only when the test runs the scheduler's pending work. The tests check when a tracked
 * pid gets SIGCONT and when it is forgotten without one.
 */
#include "shell/SuspendedAppsManager.h"
#include "platform/fake/FakeRunningAppRegistry.h"
#include "runtime/ManualScheduler.h"
#include "tests/support/RunningApps.h"

#include <csignal>

#include <gtest/gtest.h>

using velmo::platform::AppEventKind;

namespace {

using velmo::test::runningApp;

// Advancing one second in the destructor runs the manager's delayed work while the members still
// exist, because members are destroyed only after this body.
class Suspended : public ::testing::Test {
protected:
    ~Suspended() override { sched.advance(std::chrono::seconds(1)); }

    // Members are built in declaration order, so the scheduler exists before the registry and
    // manager that take it, and sent and failWith exist before the lambda can use them.
    velmo::runtime::ManualScheduler sched;
    velmo::platform::FakeRunningAppRegistry registry{sched};
    std::vector<std::pair<int, int>> sent;
    int failWith = 0;
    velmo::shell::SuspendedAppsManager manager{sched, registry, [this](int pid, int sig) {
                                                   sent.emplace_back(pid, sig);
                                                   return failWith;
                                               }};
    velmo::shell::SuspendedAppInfo info{"editor", "Editor", {}};
};

TEST_F(Suspended, WithNothingTrackedNothingIsEverSignalled) {
    // A pid that was never tracked is neither signalled nor added by activation or termination.
    registry.fire(AppEventKind::activated, runningApp(40, "editor", "Editor"));
    registry.fire(AppEventKind::terminated, runningApp(40, "editor", "Editor"));
    sched.runPending();
    manager.resumeAll();
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(manager.suspendedPIDs.get().empty());
}

// SIGCONT on activation. An ESRCH result leaves pid 40 and its info tracked; the successful second
// try removes both.
TEST_F(Suspended, ActivationResumesWithSigcontAndAFailureKeepsTracking) {
    manager.track(40, info);
    failWith = ESRCH;
    registry.fire(AppEventKind::activated, runningApp(40, "editor", "Editor"));
    // Without this, the fired event would still be queued and nothing would have happened.
    sched.runPending();
    EXPECT_EQ(sent, (std::vector<std::pair<int, int>>{{40, SIGCONT}}));
    EXPECT_EQ(manager.suspendedPIDs.get(), (std::set<int>{40}));
    EXPECT_EQ(manager.suspendedInfo.get().count(40), 1u);

    failWith = 0;
    registry.fire(AppEventKind::activated, runningApp(40, "editor", "Editor"));
    sched.runPending();
    EXPECT_EQ(sent.size(), 2u);
    EXPECT_TRUE(manager.suspendedPIDs.get().empty());
    EXPECT_TRUE(manager.suspendedInfo.get().empty());
}

// Termination forgets 41 silently, pid 1 does not stay tracked, and 43 ends with processExited.
TEST_F(Suspended, QuitForgetsWithoutASignalAndResumeAllTriesEachOnce) {
    manager.track(40, info);
    manager.track(41, info);
    manager.track(42, info);
    manager.track(1, info); // init is never ours to stop or resume
    registry.fire(AppEventKind::terminated, runningApp(41, "editor", "Editor"));
    sched.runPending();
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(manager.suspendedPIDs.get(), (std::set<int>{40, 42}));
    // One process of an app that still runs ends: its pid must not be signalled later.
    manager.track(43, info);
    registry.fire(AppEventKind::processExited, runningApp(43, "editor", "Editor"));
    sched.runPending();
    EXPECT_EQ(manager.suspendedPIDs.get(), (std::set<int>{40, 42}));

    failWith = EPERM;
    // EPERM makes both resumes fail, so 40 and 42 get exactly one SIGCONT each and remain tracked
    // until the next successful call.
    manager.resumeAll();
    EXPECT_EQ(sent, (std::vector<std::pair<int, int>>{{40, SIGCONT}, {42, SIGCONT}}));
    EXPECT_EQ(manager.suspendedPIDs.get(), (std::set<int>{40, 42}));
    failWith = 0;
    manager.resumeAll();
    EXPECT_TRUE(manager.suspendedPIDs.get().empty());
}

} // namespace
