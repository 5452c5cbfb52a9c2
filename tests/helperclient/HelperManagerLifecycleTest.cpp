/*
 * Tests HelperManager's install, reinstall, readiness and approval behaviour against fakes run by
 * a manual scheduler, so time moves only when a test advances it. The fixture builds the manager
 * on first use from one shared scheduler, fake connector, fake service registry and fake process
 * runner. Tests configure those fakes, start asynchronous calls through markDone or capture, then
 * advance or drain the scheduler. They check outcomes through the registry's call log, the
 * runner's recorded runs, captured log lines and the manager's observable values.
 */
#include "helperclient/HelperManager.h"
#include "platform/fake/FakeHelperConnector.h"
#include "platform/fake/FakeProcessRunner.h"
#include "platform/fake/FakeServiceRegistry.h"
#include "runtime/Log.h"
#include "runtime/ManualScheduler.h"
#include "tests/support/TaskCapture.h"

#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using velmo::helperclient::HelperManager;
using velmo::helperclient::HelperManagerOptions;
using velmo::helperclient::HelperReadiness;
using velmo::helperclient::InstallStatus;
using velmo::platform::ServiceRegistry;
using velmo::protocol::HelperReply;
using velmo::protocol::Operation;
using velmo::runtime::Log;
using velmo::runtime::Task;
using velmo::test::capture;
using velmo::test::markDone;

namespace {

class HelperLifecycle : public ::testing::Test {
protected:
    // The executablePath lambda reads exe each time it is called, so a test can change exe after
    // the manager exists and later calls see the new path, as the loop over paths relies on.
    HelperLifecycle() {
        options.setupToolPath = "/usr/libexec/velmo/velmo-helper-setup";
        options.installedAppPath = "/usr/bin/velmo";
        options.executablePath = [this] { return exe; };
    }

    // The manager is created on first call, so a test can set options and fakes beforehand. Later
    // calls return the same instance, which is why lastError and other state carry over between
    // steps within one test.
    HelperManager& manager() {
        if (!manager_) {
            manager_ = std::make_unique<HelperManager>(sched, connector, registry, runner, options);
        }
        return *manager_;
    }
    // A daemon that answers ping and version after 10 ms.
    void daemonAnswers(std::string version = "1.2.3") {
        // A version request gets the given version string and any other request gets "pong", each
        // after 10 ms. Tests set autoReply back to nullptr when they want a silent daemon.
        connector.autoReply = [version](const velmo::protocol::Request& r)
            -> std::optional<std::pair<velmo::runtime::Duration, HelperReply>> {
            if (r.operation == Operation::version) {
                return std::pair{velmo::runtime::Duration(10ms), HelperReply{0, version}};
            }
            return std::pair{velmo::runtime::Duration(10ms), HelperReply{0, "pong"}};
        };
    }
    // std::count compares whole strings, so "register" and "unregister" are counted separately.
    int count(const std::string& call) const {
        return static_cast<int>(std::count(registry.calls.begin(), registry.calls.end(), call));
    }
    bool logged(const std::string& line) const { return logCapture.contains(line); }

    // Member order matters: logs binds to logCapture's lines, and sched comes before the connector
    // and runner built from it. manager_ is declared last, so it is destroyed first, before the
    // fakes it was built from.
    velmo::test::LogCapture logCapture;
    std::vector<std::string>& logs = logCapture.lines;
    velmo::runtime::ManualScheduler sched;
    velmo::platform::FakeHelperConnector connector{sched};
    velmo::platform::FakeServiceRegistry registry;
    velmo::platform::FakeProcessRunner runner{sched};
    HelperManagerOptions options;
    std::string exe = "/usr/bin/velmo";
    std::unique_ptr<HelperManager> manager_;
};

} // namespace

// Raw values 0 to 3 map to named statuses. Any other value, for example 7, becomes unknown(7),
// which keeps its number for the description and for equality, so unknown(7) differs from
// unknown(-1).
TEST(InstallStatus, RawValuesDescriptionsAndEquality) {
    EXPECT_EQ(InstallStatus::fromRaw(0), InstallStatus::notRegistered());
    EXPECT_EQ(InstallStatus::fromRaw(1).description(), "Enabled");
    EXPECT_EQ(InstallStatus::fromRaw(2).description(), "Awaiting approval in System Settings");
    EXPECT_EQ(InstallStatus::fromRaw(3).description(), "Not found");
    EXPECT_EQ(InstallStatus::fromRaw(7).description(), "Unknown (7)");
    EXPECT_EQ(InstallStatus::fromRaw(7), InstallStatus::unknown(7));
    EXPECT_NE(InstallStatus::unknown(7), InstallStatus::unknown(-1));
}

// While the status is requiresApproval, refreshing keeps the old error text. Only a refresh that
// reads Enabled clears it.
TEST_F(HelperLifecycle, RefreshClearsAStaleErrorOnlyWhenEnabled) {
    manager().lastError.set("old problem");
    registry.rawStatus = ServiceRegistry::kRequiresApproval;
    manager().refreshStatus();
    EXPECT_EQ(manager().status.get(), InstallStatus::requiresApproval());
    EXPECT_EQ(manager().lastError.get(), "old problem");
    registry.rawStatus = ServiceRegistry::kEnabled;
    manager().refreshStatus();
    EXPECT_FALSE(manager().lastError.get().has_value());
}

// Three registrations share one manager, so each step sees the errors left by the one before.
TEST_F(HelperLifecycle, RegistrationFailuresGiveTheirTexts) {
    registry.registerError = "Operation NOT permitted by policy";
    // Outside the installed path, the error asks the user to move the app and ignores the
    // registry's own error text.
    exe = "/home/ann/build/velmo";
    manager().registerHelper();
    EXPECT_EQ(manager().lastError.get(),
              "Velmo needs to live in your system applications folder. Drag Velmo there from the "
              "package, then reopen.");
    EXPECT_TRUE(logged("register() called. App bundle: /home/ann/build/velmo. App in "
                       "/Applications: false"));

    exe = "/usr/bin/velmo";
    // From the installed path, the registry's error text is appended after a fixed prefix.
    manager().registerHelper();
    EXPECT_EQ(manager().lastError.get(),
              "Couldn't set up the helper. Operation NOT permitted by policy");

    registry.registerError.reset();
    // With no registry error, registering clears the error and the status reads Enabled.
    manager().registerHelper();
    EXPECT_FALSE(manager().lastError.get().has_value());
    EXPECT_EQ(manager().status.get(), InstallStatus::enabled());
}

TEST_F(HelperLifecycle, InstalledOnlyWhenRunningFromTheInstalledPath) {
    // Only an exact match with installedAppPath counts. A suffix, a longer path ending in velmo,
    // or an empty path all give false.
    for (const auto& [path, expected] :
         std::vector<std::pair<std::string, bool>>{{"/usr/bin/velmo", true},
                                                   {"/usr/bin/velmo2", false},
                                                   {"/home/ann/velmo/build/app/velmo", false},
                                                   {"", false}}) {
        exe = path;
        EXPECT_EQ(manager().isInApplicationsFolder(), expected) << path;
    }
}

TEST_F(HelperLifecycle, AHealthyHelperIsLeftAlone) {
    // Enabled status plus the expected version 1.2.3 means no unregister and no approval run, and
    // the version query's connection stays cached.
    registry.rawStatus = ServiceRegistry::kEnabled;
    daemonAnswers("1.2.3");
    bool done = false;
    markDone(manager().reinstallIfStale(false), &done);
    sched.advance(1s);
    EXPECT_TRUE(done);
    EXPECT_TRUE(logged("Helper healthy at v1.2.3; no reinstall needed"));
    EXPECT_EQ(count("unregister"), 0);
    EXPECT_TRUE(manager().hasCachedConnection());
    EXPECT_TRUE(runner.runs.empty());
}

TEST_F(HelperLifecycle, ASilentHelperIsStaleAndReinstalled) {
    // No autoReply is set yet, so the version query gets no answer and the installed version is
    // logged as unknown.
    registry.rawStatus = ServiceRegistry::kEnabled;
    std::vector<bool> installing;
    // The recorded values run false, true, false: the value seen on subscribing, then true during
    // the reinstall, then false after it.
    auto sub = manager().isInstalling.subscribe([&](const bool& v) { installing.push_back(v); });
    bool done = false;
    markDone(manager().reinstallIfStale(false), &done);
    sched.advance(2s); // version query times out: "unknown"
    EXPECT_TRUE(logged("Helper needs reinstall: versionStale=true statusBroken=false "
                       "installed=unknown expected=1.2.3 status=Enabled"));
    // Replies are turned on only after the stale decision, so the re-registered daemon answers the
    // liveness check.
    daemonAnswers();
    sched.advance(3s);
    EXPECT_TRUE(done);
    EXPECT_EQ(count("unregister"), 1);
    EXPECT_EQ(count("register"), 1);
    EXPECT_TRUE(logged("Post-reinstall liveness: status=Enabled alive=true force=false"));
    EXPECT_TRUE(runner.runs.empty()); // came back: nothing to approve
    EXPECT_EQ(installing, (std::vector<bool>{false, true, false}));
}

// The daemon ends by itself only once its last connection has closed: a reinstall lets ours go
// before the old daemon is left to end, and an unregister that went well logs no failure.
TEST_F(HelperLifecycle, AReinstallDropsOurConnectionBeforeUnregistering) {
    registry.rawStatus = ServiceRegistry::kEnabled;
    // Version 1.2.2 differs from the expected 1.2.3, which makes the helper stale.
    daemonAnswers("1.2.2");
    std::vector<bool> cachedAtUnregister;
    // Records whether a connection is still cached at the moment unregister runs. false means the
    // manager released it first.
    registry.onUnregister = [&] { cachedAtUnregister.push_back(manager().hasCachedConnection()); };
    bool done = false;
    markDone(manager().reinstallIfStale(false), &done);
    sched.advance(5s);
    ASSERT_TRUE(done);
    EXPECT_EQ(cachedAtUnregister, std::vector<bool>{false}) << "the version query's connection";
    EXPECT_FALSE(std::any_of(logs.begin(), logs.end(), [](const std::string& line) {
        return line.starts_with("Helper unregister failed");
    }));

    // A real failure keeps its text, and the reinstall goes on.
    registry.unregisterError = "Access denied";
    done = false;
    // The forced second run logs the unregister error but still registers, bringing the register
    // count to 2.
    markDone(manager().reinstallIfStale(true), &done);
    sched.advance(5s);
    ASSERT_TRUE(done);
    EXPECT_EQ(cachedAtUnregister, (std::vector<bool>{false, false}));
    EXPECT_TRUE(logged("Helper unregister failed: Access denied"));
    EXPECT_EQ(count("register"), 2);
}

// A connect still waiting when a reinstall lets our connection go would reach the old daemon and
// keep it serving: what it brings is closed, and the call waiting for it is not answered.
TEST_F(HelperLifecycle, AConnectUnderWayWhenAReinstallBeginsBringsNoConnectionBack) {
    registry.rawStatus = ServiceRegistry::kEnabled;
    // holdConnects keeps the ping's connect pending while the reinstall starts. Once released, the
    // connect resolves after the reinstall began, so the ping gets false, nothing is cached, and
    // no request is sent.
    connector.holdConnects = true;
    std::optional<bool> ping;
    capture(manager().pingWithTimeout(5), &ping);
    bool done = false;
    markDone(manager().reinstallIfStale(true), &done);
    sched.runPending();
    connector.holdConnects = false;
    connector.releaseConnects();
    sched.runPending();
    EXPECT_EQ(ping, false);
    EXPECT_FALSE(manager().hasCachedConnection());
    EXPECT_TRUE(connector.sent.empty());
    daemonAnswers();
    sched.advance(5s);
    EXPECT_TRUE(done);
    EXPECT_TRUE(logged("Post-reinstall liveness: status=Enabled alive=true force=true"));
}

TEST_F(HelperLifecycle, AwaitingApprovalOnlyAsksForApprovalEvenWhenForced) {
    // Awaiting approval wins over force: there is no unregister and isInstalling stays false. Only
    // the setup tool is run, through pkexec, with "approve".
    registry.rawStatus = ServiceRegistry::kRequiresApproval;
    bool done = false;
    markDone(manager().reinstallIfStale(true), &done);
    sched.runPending();
    EXPECT_TRUE(done);
    EXPECT_EQ(count("unregister"), 0);
    EXPECT_FALSE(manager().isInstalling.get());
    ASSERT_EQ(runner.runs.size(), 1u);
    EXPECT_EQ(runner.runs[0].program, "/usr/bin/pkexec");
    EXPECT_EQ(runner.runs[0].arguments,
              (std::vector<std::string>{"/usr/libexec/velmo/velmo-helper-setup", "approve"}));
}

TEST_F(HelperLifecycle, ASecondReinstallWaitsForTheFirstAndNoneRunsTwice) {
    // The second call starts while the first is in flight, so it waits for the first and finishes
    // with it. Its force flag has no effect: there is a single unregister and no forced-reinstall
    // log.
    registry.rawStatus = ServiceRegistry::kNotRegistered;
    daemonAnswers();
    bool first = false;
    bool second = false;
    markDone(manager().reinstallIfStale(false), &first);
    markDone(manager().reinstallIfStale(true), &second);
    EXPECT_TRUE(logged("reinstallIfStale: waiting for in-flight reinstall"));
    sched.advance(5s);
    EXPECT_TRUE(first);
    EXPECT_TRUE(second);
    EXPECT_EQ(count("unregister"), 1);
    EXPECT_FALSE(logged("Forced helper reinstall requested"));

    // Once it has ended, the next call starts a reinstall of its own.
    bool third = false;
    // After the first reinstall ends, a new call runs its own, so the unregister count reaches 2.
    markDone(manager().reinstallIfStale(true), &third);
    sched.advance(5s);
    EXPECT_TRUE(third);
    EXPECT_EQ(count("unregister"), 2);
}

// Three scenarios share one manager, each resetting r before a new readiness check.
TEST_F(HelperLifecycle, ReadinessOutcomes) {
    // Answers at once.
    daemonAnswers();
    std::optional<HelperReadiness> r;
    capture(manager().ensureHelperReady(), &r);
    sched.advance(100ms);
    EXPECT_EQ(r, HelperReadiness::ready);

    // Awaiting approval: approval asked once, no reinstall.
    connector.autoReply = nullptr;
    registry.rawStatus = ServiceRegistry::kRequiresApproval;
    r.reset();
    capture(manager().ensureHelperReady(), &r);
    sched.advance(2s);
    EXPECT_EQ(r, HelperReadiness::needsApproval);
    EXPECT_EQ(count("unregister"), 0);
    // Approval is started once. finishNext ends that run so that later approval requests are not
    // blocked while it is still pending.
    EXPECT_EQ(runner.runs.size(), 1u);
    runner.finishNext();

    // Silent even after a forced reinstall.
    registry.rawStatus = ServiceRegistry::kEnabled;
    r.reset();
    capture(manager().ensureHelperReady(), &r);
    // 10 s is enough for the ping to time out, a forced reinstall to run, and the second check to
    // fail too. That adds the single unregister.
    sched.advance(10s);
    EXPECT_EQ(r, HelperReadiness::notResponding);
    EXPECT_EQ(count("unregister"), 1);
}

TEST_F(HelperLifecycle, ReadinessAfterAForcedReinstall) {
    // Silent at first; answers once the reinstall has registered it again.
    registry.rawStatus = ServiceRegistry::kNotRegistered;
    // statusAfterRegister makes the registry report Enabled once register is called, so the
    // reinstall leaves an answering helper.
    registry.statusAfterRegister = ServiceRegistry::kEnabled;
    std::optional<HelperReadiness> r;
    capture(manager().ensureHelperReady(), &r);
    sched.advance(2s); // first ping times out
    daemonAnswers();
    sched.advance(5s);
    EXPECT_EQ(r, HelperReadiness::ready);
    EXPECT_EQ(count("unregister"), 1);

    // Still awaiting approval after the reinstall: approval is asked by the reinstall only.
    connector.autoReply = nullptr;
    registry.rawStatus = ServiceRegistry::kNotRegistered;
    registry.statusAfterRegister = ServiceRegistry::kRequiresApproval;
    const auto runsBefore = runner.runs.size();
    r.reset();
    capture(manager().ensureHelperReady(), &r);
    sched.advance(10s);
    EXPECT_EQ(r, HelperReadiness::needsApproval);
    // Exactly one more run: the reinstall asks for approval, and the readiness check does not ask
    // again.
    EXPECT_EQ(runner.runs.size(), runsBefore + 1);
    runner.finishNext();
}

TEST_F(HelperLifecycle, ApprovalIsSilentDuringTheLaunchCheckAndSingleFlightOtherwise) {
    // While the launch check runs, openApproval without a cause starts nothing.
    manager().setLaunchCheckRunning(true);
    manager().openApproval();
    EXPECT_TRUE(runner.runs.empty());
    manager().setLaunchCheckRunning(false);

    manager().openApproval();
    // The first run is still pending, so the second call starts no other run.
    manager().openApproval();
    EXPECT_EQ(runner.runs.size(), 1u);
    registry.rawStatus = ServiceRegistry::kEnabled;
    const auto refreshesBefore = count("status");
    // Even a run ending with exit code 126 triggers one status refresh, and a new approval can
    // start after it.
    runner.finishNext({true, 126, "Not authorized"});
    sched.runPending();
    EXPECT_EQ(count("status"), refreshesBefore + 1); // refreshed whatever the outcome
    EXPECT_EQ(manager().status.get(), InstallStatus::enabled());
    manager().openApproval();
    EXPECT_EQ(runner.runs.size(), 2u);
}

// A press asks for approval even while the launch check runs; only a prompt that really starts
// marks the approval as started, and nothing clears it, not even a dismissed prompt.
TEST_F(HelperLifecycle, AUsersPressAsksDuringTheLaunchCheckAndMarksTheApprovalStarted) {
    using Cause = HelperManager::ApprovalCause;
    std::vector<bool> published;
    auto sub = manager().approvalStarted.subscribe([&](bool v) { published.push_back(v); });
    // Draining the scheduler and clearing drops whatever the subscription delivered before the
    // test acts.
    sched.runPending();
    published.clear();

    manager().setLaunchCheckRunning(true);
    // A repair cause is suppressed during the launch check and does not mark approval as started.
    manager().openApproval(Cause::repair);
    sched.runPending();
    EXPECT_TRUE(runner.runs.empty());
    EXPECT_FALSE(manager().approvalStarted.get());

    // A user action starts the prompt despite the launch check and marks approval as started
    // immediately.
    manager().openApproval(Cause::userAction);
    ASSERT_EQ(runner.runs.size(), 1u);
    EXPECT_EQ(runner.runs[0].program, "/usr/bin/pkexec");
    EXPECT_EQ(runner.runs[0].arguments,
              (std::vector<std::string>{"/usr/libexec/velmo/velmo-helper-setup", "approve"}));
    EXPECT_TRUE(manager().approvalStarted.get());
    // A second press while the prompt is up neither starts another nor publishes again.
    manager().openApproval(Cause::userAction);
    EXPECT_EQ(runner.runs.size(), 1u);

    registry.rawStatus = ServiceRegistry::kRequiresApproval;
    // A dismissed prompt refreshes the status to requiresApproval but leaves approvalStarted set.
    runner.finishNext({true, 126, "dismissed"});
    sched.runPending();
    EXPECT_TRUE(manager().approvalStarted.get());
    EXPECT_EQ(manager().status.get(), InstallStatus::requiresApproval());
    manager().setLaunchCheckRunning(false);
    manager().openApproval();
    EXPECT_EQ(runner.runs.size(), 2u);
    runner.finishNext();
    sched.runPending();
    // Two prompts ran, yet only a single true was published, since the value never changed after
    // the first.
    EXPECT_EQ(published, std::vector<bool>{true});
}
