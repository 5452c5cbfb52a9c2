#include "helperclient/HelperManager.h"
#include "platform/fake/FakeProcessRunner.h"
#include "platform/fake/FakeServiceRegistry.h"
#include "platform/linux/UnixSocketConnector.h"
#include "runtime/QtScheduler.h"
#include "tests/helper/ActivatedDaemon.h"
#include "tests/helper/LiveDaemonCore.h"
#include "tests/support/EventLoop.h"
#include "tests/support/TaskCapture.h"

#include <QCoro/QCoroTask>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

using namespace std::chrono_literals;
using velmo::helperclient::HelperManager;
using velmo::platform::UnixSocketConnector;
using velmo::protocol::HelperReply;

namespace {

// The app's client against the daemon's own server core, over a socket in a temporary folder:
// a fake caller identity, a fake tool runner, temporary folders in place of the system's.
class ClientAgainstDaemonCore : public ::testing::Test {
protected:
    void TearDown() override { manager.reset(); }

    velmo::helper::test::LiveDaemonCore daemon;
    velmo::runtime::QtScheduler sched;
    UnixSocketConnector connector{sched, daemon.socketPath, ::geteuid()};
    velmo::platform::FakeServiceRegistry registry;
    velmo::platform::FakeProcessRunner runner{sched};
    std::unique_ptr<HelperManager> manager = std::make_unique<HelperManager>(
        sched, connector, registry, runner, velmo::helperclient::HelperManagerOptions{});
};

} // namespace

TEST_F(ClientAgainstDaemonCore, EveryOperationMakesTheRoundTrip) {
    EXPECT_TRUE(QCoro::waitFor(manager->pingWithTimeout(2)));
    EXPECT_EQ(QCoro::waitFor(manager->versionWithTimeout(2)), "1.2.3");
    EXPECT_EQ(QCoro::waitFor(manager->purgeMemory()), (HelperReply{0, "sync ok\npurge: ok"}));
    EXPECT_EQ(velmo::test::readAll(daemon.folders.dropCaches), "3");
    EXPECT_EQ(QCoro::waitFor(manager->flushDNS()), (HelperReply{0, "No DNS cache to flush"}));
    EXPECT_EQ(QCoro::waitFor(manager->killPID(1, 15)).exitCode, -1);

    const auto entry = daemon.folders.dir.write("autostart/chat.desktop", "[Desktop Entry]\n");
    const auto paused = entry + ".velmo-disabled";
    EXPECT_EQ(QCoro::waitFor(manager->moveLaunchAgentPlist(entry, paused)).exitCode, 0);
    EXPECT_TRUE(std::filesystem::exists(paused));
    EXPECT_FALSE(std::filesystem::exists(entry));
    EXPECT_EQ(QCoro::waitFor(
                  manager->moveLaunchAgentPlist(daemon.folders.dir.file("../x.desktop"), paused))
                  .exitCode,
              -1);
    EXPECT_TRUE(manager->hasCachedConnection()); // one connection served all of it
}

TEST(ClientAgainstDaemonCoreTest, AConnectionTheDaemonClosedWhileIdleIsOpenedAgainOnDemand) {
    velmo::helper::ServerLimits limits;
    limits.idleConnectionLimit = 300ms;
    velmo::helper::test::LiveDaemonCore daemon(limits);
    velmo::runtime::QtScheduler sched;
    UnixSocketConnector connector{sched, daemon.socketPath, ::geteuid()};
    velmo::platform::FakeServiceRegistry registry;
    velmo::platform::FakeProcessRunner runner{sched};
    HelperManager manager(sched, connector, registry, runner, {});
    EXPECT_TRUE(QCoro::waitFor(manager.pingWithTimeout(2)));
    EXPECT_TRUE(manager.hasCachedConnection());
    // Silent past the daemon's limit: the daemon closes the connection and the app lets it go.
    velmo::test::waitUntil([&] { return manager.droppedConnectionCount() == 1; }, 3000);
    EXPECT_EQ(manager.droppedConnectionCount(), 1u);
    EXPECT_FALSE(manager.hasCachedConnection());
    // The next call opens a new one.
    EXPECT_TRUE(QCoro::waitFor(manager.pingWithTimeout(2)));
    EXPECT_EQ(QCoro::waitFor(manager.versionWithTimeout(2)), "1.2.3");
    EXPECT_TRUE(manager.hasCachedConnection());
    EXPECT_EQ(manager.droppedConnectionCount(), 1u);

    // A request sent before the app has heard of the close finds the connection gone: nothing
    // of it left, so it goes again on a new connection and is answered.
    std::this_thread::sleep_for(limits.idleConnectionLimit * 2);
    EXPECT_TRUE(manager.hasCachedConnection());
    EXPECT_EQ(QCoro::waitFor(manager.purgeMemory()), (HelperReply{0, "sync ok\npurge: ok"}));
    EXPECT_EQ(manager.droppedConnectionCount(), 2u);
}

TEST_F(ClientAgainstDaemonCore, ARefusedCallerEndsAtOnceNotByItsTimeOut) {
    daemon.peers.members.clear(); // not in the group: the daemon closes the connection
    // A time-out no test waits for: only the closed connection can end the call in time.
    std::optional<HelperReply> kill;
    velmo::test::capture(manager->killPID(4321, 15), &kill);
    EXPECT_TRUE(velmo::test::waitUntil([&] { return kill.has_value(); }, 5000));
    ASSERT_TRUE(kill.has_value());
    EXPECT_EQ(kill->exitCode, -1);
    EXPECT_NE(kill->output, "Helper killPID timed out");
}

TEST(ClientAgainstRealDaemon, PingAndVersionUnderSocketActivation) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "the installed daemon serves root and members of velmo only";
    }
    velmo::test::TempDir dir;
    const std::string socket = dir.file("helper.sock");
    velmo::helper::test::ActivatedDaemon daemon(socket, dir.file("daemon.log"),
                                                {VELMO_HELPER_BINARY});
    ASSERT_GT(daemon.pid(), 0);
    for (int i = 0; i < 200 && !std::filesystem::exists(socket); ++i) {
        std::this_thread::sleep_for(10ms);
    }

    velmo::runtime::QtScheduler sched;
    UnixSocketConnector connector(sched, socket, 0);
    velmo::platform::FakeServiceRegistry registry;
    velmo::platform::FakeProcessRunner runner{sched};
    {
        HelperManager manager(sched, connector, registry, runner, {});
        // The first connection starts the daemon: on a loaded machine that alone can take
        // longer than one ping's time-out.
        bool answered = false;
        for (int attempt = 0; attempt < 5 && !answered; ++attempt) {
            answered = QCoro::waitFor(manager.pingWithTimeout(2));
        }
        EXPECT_TRUE(answered);
        EXPECT_EQ(QCoro::waitFor(manager.versionWithTimeout(2)), "1.2.3");
    }
    EXPECT_EQ(daemon.stop(SIGTERM), 0);
}
