#include "helper/Server.h"
#include "helperclient/HelperManager.h"
#include "platform/fake/FakeProcessRunner.h"
#include "platform/fake/FakeServiceRegistry.h"
#include "platform/linux/UnixSocketConnector.h"
#include "runtime/QtScheduler.h"
#include "tests/helper/FakePeerInfo.h"
#include "tests/helper/FakeToolRunner.h"
#include "tests/helper/ServiceFixture.h"

#include <QCoro/QCoroTask>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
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
    void SetUp() override {
        peers.creds = velmo::helper::PeerCredentials{4321, 1000, 1000};
        peers.members = {1000};
        listenFd.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, socketPath.c_str(), sizeof addr.sun_path - 1);
        ASSERT_EQ(::bind(listenFd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ASSERT_EQ(::listen(listenFd.get(), 16), 0);
        server = std::make_unique<velmo::helper::Server>(listenFd.get(), verifier, service);
        thread = std::thread([this] { server->run(); });
    }
    void TearDown() override {
        manager.reset();
        server->requestStop();
        thread.join();
    }

    velmo::helper::test::ServiceFolders folders;
    velmo::helper::test::FakePeerInfo peers;
    velmo::helper::test::FakeToolRunner tools;
    velmo::helper::ClientVerifier verifier{{"/usr/bin/velmo", "velmo"}, peers};
    velmo::helper::HelperService service{folders.config(), tools};
    std::string socketPath = folders.dir.file("helper.sock");
    velmo::runtime::UniqueFd listenFd;
    std::unique_ptr<velmo::helper::Server> server;
    std::thread thread;

    velmo::runtime::QtScheduler sched;
    UnixSocketConnector connector{sched, socketPath, ::geteuid()};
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
    EXPECT_EQ(velmo::test::readAll(folders.dropCaches), "3");
    EXPECT_EQ(QCoro::waitFor(manager->flushDNS()), (HelperReply{0, "No DNS cache to flush"}));
    EXPECT_EQ(QCoro::waitFor(manager->killPID(1, 15)).exitCode, -1);

    const auto entry = folders.dir.write("autostart/chat.desktop", "[Desktop Entry]\n");
    const auto paused = entry + ".velmo-disabled";
    EXPECT_EQ(QCoro::waitFor(manager->moveLaunchAgentPlist(entry, paused)).exitCode, 0);
    EXPECT_TRUE(std::filesystem::exists(paused));
    EXPECT_FALSE(std::filesystem::exists(entry));
    EXPECT_EQ(
        QCoro::waitFor(manager->moveLaunchAgentPlist(folders.dir.file("../x.desktop"), paused))
            .exitCode,
        -1);
    EXPECT_TRUE(manager->hasCachedConnection()); // one connection served all of it
}

TEST_F(ClientAgainstDaemonCore, ARefusedCallerEndsByTheTimeOut) {
    peers.members.clear(); // not in the group: the daemon closes the connection
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(QCoro::waitFor(manager->pingWithTimeout(0.5)));
    EXPECT_GE(std::chrono::steady_clock::now() - started, 500ms);
}

TEST(ClientAgainstRealDaemon, PingAndVersionUnderSocketActivation) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "the installed daemon serves root and members of velmo only";
    }
    velmo::test::TempDir dir;
    const std::string socket = dir.file("helper.sock");
    std::vector<std::string> args = {"systemd-socket-activate", "-l", socket, VELMO_HELPER_BINARY};
    std::vector<char*> argv;
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    ASSERT_EQ(::posix_spawn(&pid, "/usr/bin/systemd-socket-activate", &actions, nullptr,
                            argv.data(), environ),
              0);
    posix_spawn_file_actions_destroy(&actions);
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
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
}
