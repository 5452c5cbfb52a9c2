#include "protocol/Constants.h"
#include "protocol/OlderCopies.h"
#include "tests/helper/ActivatedDaemon.h"
#include "tests/helper/ServiceFixture.h"
#include "tests/helper/TestClient.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace velmo::helper {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using protocol::HelperReply;
using protocol::Operation;
using protocol::Reply;
using protocol::Request;
using test::ActivatedDaemon;
using test::be32;
using test::frame;
using test::TestClient;

class RealDaemonTest : public ::testing::Test {
protected:
    velmo::test::TempDir dir_;
    std::string socket_ = dir_.file("helper.sock");
    std::string log_ = dir_.file("daemon.log");
    ActivatedDaemon daemon_{socket_, log_, {VELMO_HELPER_BINARY}};

    TestClient client() {
        auto c = TestClient::connect(socket_);
        EXPECT_TRUE(c);
        return std::move(*c);
    }
    std::optional<Reply> call(const Request& r) { return client().call(r); }
};

TEST_F(RealDaemonTest, AnswersPingAndVersion) {
    ASSERT_GT(daemon_.pid(), 0);
    auto c = client();
    EXPECT_EQ(c.call(Request::ping(1)),
              (Reply{Operation::ping, 1, {0, "pong from com.qv.velmo.helper v1.2.3"}}));
    EXPECT_EQ(c.call(Request::version(2)), (Reply{Operation::version, 2, {0, "1.2.3"}}));
    // A root process with no library it does not need: no journal client, and none of the
    // compression and crypto libraries one brings.
    const auto files = daemon_.mappedFiles();
    EXPECT_TRUE(std::any_of(files.begin(), files.end(), [](const std::string& f) {
        return f == VELMO_HELPER_BINARY;
    })) << "the daemon's own mappings were read";
    for (const auto& file : files) {
        for (const char* library :
             {"libsystemd", "libgcrypt", "liblzma", "libzstd", "liblz4", "libcap", "libQt"}) {
            EXPECT_EQ(file.find(library), std::string::npos) << file;
        }
    }
    EXPECT_EQ(daemon_.stop(SIGTERM), 0);
    // Its lines go to stderr as systemd's journal reads them: the priority, then the category.
    const std::string log = velmo::test::readAll(log_);
    EXPECT_NE(log.find("<6>[helper] Starting com.qv.velmo.helper v1.2.3\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find("<6>[helper] Stopping on signal 15\n"), std::string::npos) << log;
}

TEST_F(RealDaemonTest, SurvivesEveryBadInputAndStaysSmall) {
    // A sender that stalls half-way, held open while everything else happens.
    auto stalled = client();
    const auto ping = *protocol::encodeRequest(Request::ping(1));
    ASSERT_TRUE(stalled.sendRaw(ping.substr(0, 7)));
    const auto stalledSince = std::chrono::steady_clock::now();

    const std::string move = std::string("\x01\x07\x00\x00\x00\x01", 6);
    const std::string malformed[] = {
        be32(0),
        be32(16 * 1024 + 1),
        be32(0xFFFFFFFF) + "xxxx",
        frame(std::string("\x09\x01\x00\x00\x00\x01", 6)),
        frame(std::string("\x01\x01\x00\x00\x00\x01\x00", 7)),
        frame(move + be32(1) + "\xFF" + be32(1) + "b"),
        frame(move + be32(3) + std::string("a\0b", 3) + be32(1) + "b"),
    };
    for (const auto& bytes : malformed) {
        auto c = client();
        ASSERT_TRUE(c.sendRaw(bytes));
        EXPECT_TRUE(c.closedByPeer());
    }

    auto c = client();
    ASSERT_TRUE(c.sendRaw(frame(std::string("\x01\x63\x00\x00\x00\x03", 6))));
    const auto unknown = c.receive();
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->result, (HelperReply{-1, "Rejected: unknown operation"}));
    EXPECT_EQ(c.call(Request::kill(4, 1, 9))->result, (HelperReply{-1, "Rejected: unsafe pid 1"}));
    EXPECT_EQ(c.call(Request::kill(5, daemon_.pid(), 9))->result,
              (HelperReply{-1, "Rejected: cannot kill self"}));
    // Paths rejected before the file system is touched, so the host's /etc is never reached.
    EXPECT_EQ(c.call(Request::moveStartupEntry(6, "/etc/xdg/autostart/../../tmp/x.desktop",
                                               "/etc/xdg/autostart/../../tmp/x.desktop"
                                               ".velmo-disabled"))
                  ->result,
              (HelperReply{-1, "Rejected: path traversal"}));
    EXPECT_EQ(c.call(Request::moveStartupEntry(7, "/etc/xdg/autostart//x.desktop",
                                               "/etc/xdg/autostart//x.desktop.velmo-disabled"))
                  ->result,
              (HelperReply{-1, "Rejected: path traversal"}));
    EXPECT_EQ(c.call(Request::moveStartupEntry(8, "/etc/xdg/autostart/velmo-no-such/x.desktop",
                                               "/etc/xdg/autostart/velmo-no-such/"
                                               "x.desktop.velmo-disabled"))
                  ->result,
              (HelperReply{-1, "Rejected: path outside allowed folders"}));

    // A flood of connections.
    std::vector<TestClient> flood;
    for (int i = 0; i < 100; ++i) {
        if (auto f = TestClient::connect(socket_, 200ms)) {
            flood.push_back(std::move(*f));
        }
    }
    for (auto& f : flood) {
        f.send(Request::ping(9));
    }
    const long rssUnderLoad = daemon_.residentKb();
    flood.clear();

    EXPECT_TRUE(stalled.closedByPeer(8s));
    EXPECT_GE(std::chrono::steady_clock::now() - stalledSince, 4s);

    ASSERT_TRUE(daemon_.alive());
    EXPECT_EQ(c.call(Request::ping(10))->result.output, "pong from com.qv.velmo.helper v1.2.3");
    const long rss = daemon_.residentKb();
    std::cout << "velmo-helper VmRSS while serving: " << rss
              << " kB (under a flood: " << rssUnderLoad << " kB, peak " << daemon_.residentKb(true)
              << " kB)\n";
    RecordProperty("vmrss_kb", static_cast<int>(rss));
    RecordProperty("vmrss_flood_kb", static_cast<int>(rssUnderLoad));
#ifdef VELMO_CHECK_DAEMON_RSS
    // The daemon's whole-process budget: under 4 MB resident while serving.
    EXPECT_LT(rss, 4096);
#endif
    EXPECT_EQ(daemon_.stop(SIGTERM), 0);
}

// The test build of the daemon, whose startup folders, drop_caches and tools live in a
// temporary folder.
class TestDaemonTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir_.file("autostart"));
        fs::create_directories(dir_.file("system"));
        fs::create_directories(dir_.file("state"));
        fs::permissions(dir_.file("state"), fs::perms::owner_all);
        dir_.write("drop_caches", "");
        tool("sync", "sleep 1\n");
        // Every unit is enabled, and running while the file "running" is there (a stop takes it
        // away, a start puts it there); the reload fails while the file "no-reload" is there.
        tool("systemctl", "echo \"$*\" >> " + dir_.file("systemctl.log") +
                              "\ncase \"$1\" in\n"
                              "is-enabled) echo enabled ;;\n"
                              "is-active) [ -e " +
                              dir_.file("running") +
                              " ] && echo active && exit 0; echo inactive; exit 3 ;;\n"
                              "daemon-reload) [ -e " +
                              dir_.file("no-reload") +
                              " ] && exit 1 ;;\n"
                              "stop) rm -f " +
                              dir_.file("running") +
                              " ;;\n"
                              "start) : > " +
                              dir_.file("running") +
                              " ;;\n"
                              "esac\n"
                              "exit 0\n");
    }
    void tool(const std::string& name, const std::string& body) {
        const auto path = dir_.write("tools/" + name, "#!/bin/sh\n" + body);
        fs::permissions(path, fs::perms::owner_all);
    }
    TestClient client() {
        auto c = TestClient::connect(socket_);
        EXPECT_TRUE(c);
        return std::move(*c);
    }

    velmo::test::TempDir dir_;
    std::string socket_ = dir_.file("helper.sock");
    ActivatedDaemon daemon_{
        socket_, dir_.file("daemon.log"), {VELMO_HELPER_TEST_BINARY, dir_.path()}};
};

// A daemon that ends itself: its own copy of the test build, so the copy can be replaced the way
// a package upgrade replaces the installed file, and a short idle limit.
class SelfEndingDaemonTest : public ::testing::Test {
protected:
    SelfEndingDaemonTest() {
        fs::copy_file(VELMO_HELPER_TEST_BINARY, binary_);
        fs::permissions(binary_, fs::perms::owner_all);
    }

    // Installs a new file under a temporary name and renames it over the running one.
    void upgrade() {
        fs::copy_file(VELMO_HELPER_TEST_BINARY, binary_ + ".new");
        fs::rename(binary_ + ".new", binary_);
    }

    velmo::test::TempDir dir_;
    std::string binary_ = dir_.file("velmo-helper-testd");
    std::string socket_ = dir_.file("helper.sock");
    std::string log_ = dir_.file("daemon.log");
};

TEST_F(SelfEndingDaemonTest, EndsAfterItsLastConnectionHasBeenGoneForTheIdleLimit) {
    ActivatedDaemon daemon(socket_, log_, {binary_, dir_.path(), "700"});
    {
        auto c = TestClient::connect(socket_);
        ASSERT_TRUE(c);
        EXPECT_TRUE(c->call(Request::ping(1)));
        std::this_thread::sleep_for(1200ms);
        EXPECT_TRUE(daemon.alive()) << "a connection is open";
        EXPECT_TRUE(c->call(Request::ping(2)));
    }
    const auto closed = std::chrono::steady_clock::now();
    EXPECT_EQ(daemon.waitExit(5s), 0);
    std::cout << "idle exit "
              << std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::steady_clock::now() - closed)
                     .count()
              << " ms after the last connection closed (limit 700 ms)\n";
    EXPECT_NE(velmo::test::readAll(log_).find("No connection for"), std::string::npos);
}

TEST_F(SelfEndingDaemonTest, AnUpgradedDaemonAnswersFinishesAndEnds) {
    ActivatedDaemon daemon(socket_, log_, {binary_, dir_.path()});
    auto c = TestClient::connect(socket_);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->call(Request::version(1)), (Reply{Operation::version, 1, {0, "1.2.3"}}));
    // The daemon looks at its executable just after each reply: let that look at the first
    // reply pass before the upgrade, or a slow machine sees the daemon go before request 2.
    std::this_thread::sleep_for(300ms);
    upgrade();
    // The request after the upgrade is still answered by the old binary, which then goes.
    EXPECT_EQ(c->call(Request::version(2)), (Reply{Operation::version, 2, {0, "1.2.3"}}));
    EXPECT_TRUE(c->closedByPeer());
    EXPECT_EQ(daemon.waitExit(5s), 0);
    EXPECT_NE(velmo::test::readAll(log_).find("executable was replaced"), std::string::npos);
}

TEST_F(TestDaemonTest, PausesAndReenablesEntries) {
    dir_.write("autostart/x.desktop", "[Desktop Entry]\n");
    dir_.write("system/y.service", "[Service]\n");
    auto c = client();
    const std::string x = dir_.file("autostart/x.desktop");
    const std::string y = dir_.file("system/y.service");
    EXPECT_EQ(c.call(Request::moveStartupEntry(1, x, x + ".velmo-disabled"))->result,
              (HelperReply{0, "Moved"}));
    EXPECT_TRUE(fs::exists(x + ".velmo-disabled"));
    EXPECT_FALSE(fs::exists(x));
    EXPECT_EQ(c.call(Request::moveStartupEntry(2, x + ".velmo-disabled", x))->result,
              (HelperReply{0, "Moved"}));
    EXPECT_EQ(velmo::test::readAll(x), "[Desktop Entry]\n");

    EXPECT_EQ(c.call(Request::moveStartupEntry(3, y, y + ".velmo-disabled"))->result,
              (HelperReply{0, "Moved"}));
    EXPECT_EQ(c.call(Request::moveStartupEntry(4, y + ".velmo-disabled", y))->result,
              (HelperReply{0, "Moved"}));
    // Stopped before the pause, so not started when it comes back.
    EXPECT_EQ(velmo::test::readAll(dir_.file("systemctl.log")),
              "is-enabled -- y.service\nis-active -- y.service\nstop --no-block -- y.service\n"
              "daemon-reload\ndaemon-reload\n");
    EXPECT_EQ(daemon_.stop(SIGTERM), 0);
}

// What a member asks of a running unit, through the daemon as systemd starts it: no caller may
// ask for an older copy's name; an Enable that systemd does not follow leaves the unit paused
// with its record; a record beside a file put back by hand starts nothing; and a move between two
// names of one file is refused before anything is stopped or recorded.
TEST_F(TestDaemonTest, NeverLosesThatAUnitRanNorStartsOneTheAdministratorStopped) {
    dir_.write("system/y.service", "[Service]\n");
    dir_.write("running", "");
    auto c = client();
    const std::string y = dir_.file("system/y.service");
    const std::string paused = y + ".velmo-disabled";
    const std::string record = dir_.file("state/y.service.velmo-disabled.state");
    const std::string log = dir_.file("systemctl.log");
    const HelperReply moved{0, "Moved"};
    ASSERT_EQ(c.call(Request::moveStartupEntry(1, y, paused))->result, moved);
    ASSERT_EQ(test::stateLinesOf(velmo::test::readAll(record)), "active\n");

    EXPECT_EQ(
        c.call(Request::moveStartupEntry(2, paused, y + ".velmo-old"))->result,
        (HelperReply{-1, "Rejected: rename must add or remove .velmo-disabled or .velmo-removed"}));
    EXPECT_TRUE(fs::exists(paused));
    EXPECT_FALSE(fs::exists(y + ".velmo-old"));

    dir_.write("no-reload", "");
    EXPECT_EQ(c.call(Request::moveStartupEntry(3, paused, y))->result,
              (HelperReply{-1, "Move failed: systemd did not reload its units; the entry stays "
                               "paused"}));
    EXPECT_TRUE(fs::exists(paused));
    EXPECT_FALSE(fs::exists(y));
    EXPECT_EQ(test::stateLinesOf(velmo::test::readAll(record)), "active\n");
    fs::remove(dir_.file("no-reload"));
    EXPECT_EQ(c.call(Request::moveStartupEntry(4, paused, y))->result, moved);
    EXPECT_TRUE(velmo::test::readAll(log).ends_with(
        "daemon-reload\nis-enabled -- y.service\nstart --no-block -- y.service\n"));

    // Paused again, then put back by hand and left stopped.
    ASSERT_EQ(c.call(Request::moveStartupEntry(5, y, paused))->result, moved);
    fs::rename(paused, y);
    fs::remove(dir_.file("running"));
    const auto calls = velmo::test::readAll(log);
    EXPECT_EQ(c.call(Request::moveStartupEntry(6, paused, y))->result,
              (HelperReply{0, "Already enabled"}));
    EXPECT_EQ(velmo::test::readAll(log), calls);
    EXPECT_FALSE(fs::exists(record));

    fs::create_hard_link(y, paused);
    EXPECT_EQ(c.call(Request::moveStartupEntry(7, y, paused))->result,
              (HelperReply{-1, "Move failed: y.service and y.service.velmo-disabled are two names "
                               "of one file"}));
    EXPECT_TRUE(fs::exists(y));
    EXPECT_EQ(velmo::test::readAll(log), calls);
    EXPECT_FALSE(fs::exists(record));
    EXPECT_EQ(daemon_.stop(SIGTERM), 0);
}

// A package writes a new copy of a running unit while it is paused, again and again: each pause
// keeps the older paused copy under a name of its own that the daemon picks, and no caller may ask
// for any of those names. With every one taken, the pause is refused before anything is stopped,
// naming the folder and what to clean up; once one is deleted, it goes through.
TEST_F(TestDaemonTest, APackagesNewCopyWhilePausedNeverStopsThePause) {
    const std::string y = dir_.file("system/y.service");
    const std::string paused = y + ".velmo-disabled";
    const std::string log = dir_.file("systemctl.log");
    const auto older = [&](int number) {
        return dir_.file("system/" + protocol::oldCopyNameOf("y.service", number));
    };
    const HelperReply moved{0, "Moved"};
    auto c = client();
    std::uint32_t id = 0;
    for (int version = 1; version <= 4; ++version) {
        dir_.write("system/y.service", "[Service]\n# " + std::to_string(version) + "\n");
        dir_.write("running", "");
        ASSERT_EQ(c.call(Request::moveStartupEntry(++id, y, paused))->result, moved) << version;
        EXPECT_EQ(velmo::test::readAll(paused), "[Service]\n# " + std::to_string(version) + "\n");
        for (int number = 1; number < version; ++number) {
            EXPECT_EQ(velmo::test::readAll(older(number)),
                      "[Service]\n# " + std::to_string(number) + "\n");
        }
        EXPECT_FALSE(fs::exists(older(version)));
        const auto record = velmo::test::readAll(dir_.file("state/y.service.velmo-disabled.state"));
        EXPECT_EQ(record.substr(0, record.find('\n') + 1), "active\n");
    }

    const auto calls = velmo::test::readAll(log);
    for (int number = 1; number <= protocol::kMaxOlderCopies; ++number) {
        EXPECT_EQ(c.call(Request::moveStartupEntry(++id, paused, older(number)))->result.exitCode,
                  -1);
        if (fs::exists(older(number))) {
            EXPECT_EQ(c.call(Request::moveStartupEntry(++id, older(number), y))->result.exitCode,
                      -1);
        }
    }
    EXPECT_EQ(velmo::test::readAll(paused), "[Service]\n# 4\n");
    EXPECT_FALSE(fs::exists(y));

    for (int number = 4; number <= protocol::kMaxOlderCopies; ++number) {
        dir_.write("system/" + fs::path(older(number)).filename().string(), "kept by hand\n");
    }
    dir_.write("system/y.service", "[Service]\n# 5\n");
    dir_.write("running", "");
    EXPECT_EQ(c.call(Request::moveStartupEntry(++id, y, paused))->result,
              (HelperReply{-1, "Move failed: y.service.velmo-disabled cannot be kept aside: " +
                                   dir_.file("system") +
                                   " already keeps 99 older copies of y.service "
                                   "(y.service.velmo-old to y.service.velmo-old.99): delete those "
                                   "no longer needed, then try again"}));
    EXPECT_EQ(velmo::test::readAll(y), "[Service]\n# 5\n");
    EXPECT_EQ(velmo::test::readAll(paused), "[Service]\n# 4\n");
    EXPECT_EQ(velmo::test::readAll(log), calls) << "nothing asked of systemd";
    EXPECT_TRUE(fs::exists(dir_.file("running")));

    fs::remove(older(50));
    EXPECT_EQ(c.call(Request::moveStartupEntry(++id, y, paused))->result, moved);
    EXPECT_EQ(velmo::test::readAll(older(50)), "[Service]\n# 4\n");
    EXPECT_EQ(velmo::test::readAll(paused), "[Service]\n# 5\n");
    EXPECT_FALSE(fs::exists(dir_.file("running")));
    EXPECT_EQ(daemon_.stop(SIGTERM), 0);
}

// The daemon before this one was killed in an Enable's reload, and again in that of its retry:
// the file is in place and its record marked. The next daemon finishes that Enable as it starts,
// before anyone asks, and still answers at once.
TEST_F(TestDaemonTest, AStartingDaemonFinishesAnEnableTheOneBeforeItLeftCutShort) {
    dir_.write("system/y.service", "[Service]\n");
    const std::string record =
        dir_.write("state/y.service.velmo-disabled.state", "active\nenabling\n");
    fs::permissions(record, fs::perms::owner_read | fs::perms::owner_write);
    auto c = client();
    EXPECT_EQ(c.call(Request::ping(1))->result.exitCode, 0);
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (fs::exists(record) && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_FALSE(fs::exists(record));
    EXPECT_EQ(velmo::test::readAll(dir_.file("systemctl.log")),
              "daemon-reload\nis-enabled -- y.service\nstart --no-block -- y.service\n");
    EXPECT_TRUE(fs::exists(dir_.file("running")));
    EXPECT_TRUE(fs::exists(dir_.file("system/y.service")));
    EXPECT_EQ(daemon_.stop(SIGTERM), 0);
}

// Whatever a member floods the journal with, what it changes in the machine's units is there.
TEST_F(TestDaemonTest, ALoopOfSignalsHidesNoneOfAMembersChangesToUnits) {
    dir_.write("system/y.service", "[Service]\n");
    dir_.write("running", "");
    pid_t sleeper = -1;
    char arg0[] = "sleep";
    char arg1[] = "30";
    char* argv[] = {arg0, arg1, nullptr};
    ASSERT_EQ(::posix_spawn(&sleeper, "/bin/sleep", nullptr, nullptr, argv, environ), 0);
    auto c = client();
    for (std::uint32_t i = 0; i < 110; ++i) {
        ASSERT_EQ(c.call(Request::kill(i, sleeper, SIGCONT))->result.exitCode, 0);
    }
    const std::string y = dir_.file("system/y.service");
    EXPECT_EQ(c.call(Request::moveStartupEntry(200, y, y + ".velmo-disabled"))->result,
              (HelperReply{0, "Moved"}));
    ::kill(sleeper, SIGKILL);
    ::waitpid(sleeper, nullptr, 0);
    EXPECT_EQ(daemon_.stop(SIGTERM), 0);

    const std::string journal = velmo::test::readAll(dir_.file("daemon.log"));
    const std::string by = " (by uid 0 pid " + std::to_string(::getpid()) + ")\n";
    const std::string lines[] = {
        "unit state: y.service.velmo-disabled recorded as running",
        "moveLaunchAgentPlist: systemctl stop --no-block -- y.service exit=0",
        "moveLaunchAgentPlist ok: y.service -> y.service.velmo-disabled in " + dir_.file("system")};
    for (const auto& line : lines) {
        EXPECT_NE(journal.find("[helper] " + line + by), std::string::npos) << line;
    }
    // The flood did spend the member's budget: its signals past it are counted.
    EXPECT_NE(journal.find(" change lines of uid 0\n"), std::string::npos);
}

TEST_F(TestDaemonTest, SigtermLetsTheSlowRequestFinish) {
    auto c = client();
    ASSERT_TRUE(c.send(Request::purgeMemory(21)));
    ASSERT_TRUE(c.send(Request::ping(22)));
    std::this_thread::sleep_for(300ms); // the sync tool is running now
    ::kill(daemon_.pid(), SIGTERM);
    EXPECT_EQ(c.receive(3s), (Reply{Operation::purgeMemory, 21, {0, "sync ok\npurge: ok"}}));
    EXPECT_EQ(velmo::test::readAll(dir_.file("drop_caches")), "3");
    // The request that had not started yet is not served once stopping.
    EXPECT_EQ(c.receive(1s), std::nullopt);
    EXPECT_EQ(daemon_.waitExit(3s), 0);
}

} // namespace
} // namespace velmo::helper
