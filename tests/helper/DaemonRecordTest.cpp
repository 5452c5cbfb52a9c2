#include "tests/helper/ActivatedDaemon.h"
#include "tests/helper/ServiceFixture.h"
#include "tests/helper/TestClient.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <memory>
#include <optional>
#include <spawn.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace velmo::helper {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using protocol::HelperReply;
using protocol::Request;
using test::ActivatedDaemon;
using test::TestClient;
using velmo::test::readAll;

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Waits up to 10 s for `done`, on a machine however busy.
bool eventually(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// The test build of the daemon over a temporary folder, each daemon started by socket activation
// as a test asks, the way systemd starts the next one after a crash. The stand-in systemctl runs
// every unit enabled, running while the file "running" is there; it kills the daemon that called
// it, once the call took effect, while the file kill-at-VERB is there, as a daemon killed at that
// step dies.
class DaemonRecordTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir_.file("autostart"));
        fs::create_directories(dir_.file("system"));
        fs::create_directories(dir_.file("state"));
        fs::permissions(dir_.file("state"), fs::perms::owner_all);
        dir_.write("drop_caches", "");
        const std::string log = dir_.file("systemctl.log");
        const std::string running = dir_.file("running");
        const auto path = dir_.write("tools/systemctl",
                                     "#!/bin/sh\necho \"$*\" >> " + log +
                                         "\ncase \"$1\" in\n"
                                         "is-enabled) echo enabled ;;\n"
                                         "is-active) [ -e " +
                                         running +
                                         " ] && echo active && exit 0; echo inactive; exit 3 ;;\n"
                                         "stop) rm -f " +
                                         running + " ;;\nstart) : > " + running +
                                         " ;;\nesac\n"
                                         "if [ -e " +
                                         dir_.file("kill-at-") + "$1 ]; then rm -f " +
                                         dir_.file("kill-at-") + "$1; kill -9 $PPID; fi\nexit 0\n");
        fs::permissions(path, fs::perms::owner_all);
    }

    // The next daemon, on the socket, its lines in `log`; `wrapper` runs it.
    std::unique_ptr<ActivatedDaemon> daemon(const std::string& log,
                                            std::vector<std::string> wrapper = {}) {
        wrapper.insert(wrapper.end(), {VELMO_HELPER_TEST_BINARY, dir_.path()});
        return std::make_unique<ActivatedDaemon>(socket_, dir_.file(log), wrapper);
    }
    TestClient client() {
        auto c = TestClient::connect(socket_);
        EXPECT_TRUE(c);
        return std::move(*c);
    }
    std::optional<HelperReply> move(TestClient& c, const std::string& from, const std::string& to) {
        const auto reply = c.call(Request::moveStartupEntry(1, from, to));
        return reply ? std::optional(reply->result) : std::nullopt;
    }
    // What the stand-in systemctl was asked since `mark` (a length of its log).
    std::string systemctlSince(std::size_t mark) const {
        return readAll(dir_.file("systemctl.log")).substr(mark);
    }

    velmo::test::TempDir dir_;
    std::string socket_ = dir_.file("helper.sock");
    const std::string unit_ = dir_.file("system/y.service");
    const std::string paused_ = unit_ + ".velmo-disabled";
    const std::string record_ = dir_.file("state/y.service.velmo-disabled.state");
    const std::string by_ = " (by uid 0 pid " + std::to_string(::getpid()) + ")";
};

// The daemon killed once the stop of a running unit's pause took effect, and the app gone before
// it asked again. The daemon had said, before the stop, that it was stopping the unit and for
// whom. The next daemon, started by the next connection, finishes the pause as it starts, for the
// member who asked it, and starts nothing: the entry reads paused, and its Enable brings the unit
// back running.
TEST_F(DaemonRecordTest, APauseCutShortAfterItsStopIsToldAndFinishedByTheNextDaemon) {
    dir_.write("system/y.service", "[Service]\n");
    dir_.write("running", "");
    dir_.write("kill-at-stop", "");
    {
        auto first = daemon("first.log");
        auto c = client();
        EXPECT_EQ(move(c, unit_, paused_), std::nullopt);
        EXPECT_EQ(first->waitExit(5s), 128 + SIGKILL);
    }
    const std::string told = readAll(dir_.file("first.log"));
    EXPECT_TRUE(contains(told, "unit state: recording y.service.velmo-disabled as running, being "
                               "paused" +
                                   by_))
        << told;
    EXPECT_TRUE(contains(told, "asking systemctl stop --no-block -- y.service" + by_)) << told;
    EXPECT_FALSE(contains(told, "systemctl stop --no-block -- y.service exit=")) << told;
    ASSERT_TRUE(fs::exists(unit_));
    ASSERT_FALSE(fs::exists(dir_.file("running")));
    const auto calls = readAll(dir_.file("systemctl.log")).size();

    auto next = daemon("next.log");
    auto c = client();
    EXPECT_EQ(c.call(Request::ping(2))->result.exitCode, 0);
    // The finisher's last line says how the pause it finished ended.
    EXPECT_TRUE(eventually([&] {
        return contains(readAll(dir_.file("next.log")), "the pause of y.service cut short: ");
    }));
    EXPECT_FALSE(fs::exists(unit_)) << readAll(dir_.file("next.log"));
    EXPECT_EQ(test::stateLinesOf(readAll(record_)), "active\n");
    EXPECT_EQ(systemctlSince(calls),
              "is-active -- y.service\nis-enabled -- y.service\ndaemon-reload\n");
    EXPECT_TRUE(contains(readAll(dir_.file("next.log")),
                         "finishing, for uid 0, the pause of y.service that the daemon before "
                         "this one left cut short"));
    EXPECT_EQ(move(c, paused_, unit_), (HelperReply{0, "Moved"}));
    EXPECT_TRUE(fs::exists(dir_.file("running")));
    EXPECT_EQ(next->stop(SIGTERM), 0);
}

// Connects as nobody, from a child process, and sends a ping: the daemon refuses that connection.
// Whether the connection was made.
bool connectAsNobody(const std::string& socket) {
    const pid_t child = ::fork();
    if (child == 0) {
        const gid_t none = 65534;
        if (::setgroups(0, nullptr) != 0 || ::setgid(none) != 0 || ::setuid(none) != 0) {
            ::_exit(2);
        }
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket.c_str());
        int fd = -1;
        // Until the listener is there.
        for (int tries = 0; fd < 0 && tries < 300; ++tries) {
            fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
                ::close(fd);
                fd = -1;
                ::usleep(10'000);
            }
        }
        if (fd < 0) {
            ::_exit(1);
        }
        const auto ping = *protocol::encodeRequest(Request::ping(1));
        const auto sent = ::write(fd, ping.data(), ping.size());
        char byte = 0;
        while (::read(fd, &byte, 1) > 0) {
        }
        ::_exit(sent > 0 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// An Enable killed in its reload leaves the unit's file back and its record marked. The
// administrator then deletes the unit and writes a new one under its name, enabled, never
// started. The record says nothing of that file: the next daemon, started by a connection it
// refuses, starts nothing and drops the record with a line saying why.
TEST_F(DaemonRecordTest, ARecordWhoseFileWasWrittenAnewStartsNothing) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "connecting as another user, whom the daemon refuses, needs root";
    }
    dir_.write("system/y.service", "[Service]\n");
    dir_.write("running", "");
    {
        auto first = daemon("first.log");
        auto c = client();
        ASSERT_EQ(move(c, unit_, paused_), (HelperReply{0, "Moved"}));
        dir_.write("kill-at-daemon-reload", "");
        EXPECT_EQ(move(c, paused_, unit_), std::nullopt);
        EXPECT_EQ(first->waitExit(5s), 128 + SIGKILL);
    }
    ASSERT_EQ(test::stateLinesOf(readAll(record_)), "active\nenabling\n");
    fs::remove(unit_);
    dir_.write("system/y.service", "[Service]\n# written anew\n");
    const auto calls = readAll(dir_.file("systemctl.log")).size();

    // Nobody but the daemon's own user may reach the socket otherwise.
    fs::permissions(dir_.path(), fs::perms::others_exec, fs::perm_options::add);
    fs::remove(socket_);
    auto next = daemon("next.log");
    ASSERT_TRUE(eventually([&] { return fs::exists(socket_); }));
    fs::permissions(socket_, fs::perms::all);
    EXPECT_TRUE(connectAsNobody(socket_));
    EXPECT_TRUE(eventually([&] { return !fs::exists(record_); }));
    EXPECT_EQ(next->stop(SIGTERM), 0);
    const std::string told = readAll(dir_.file("next.log"));
    EXPECT_TRUE(contains(told, "Rejected connection")) << told;
    EXPECT_TRUE(contains(told, "says nothing of")) << told;
    EXPECT_FALSE(contains(systemctlSince(calls), "start")) << systemctlSince(calls);
    EXPECT_FALSE(fs::exists(dir_.file("running")));
    EXPECT_EQ(readAll(unit_), "[Service]\n# written anew\n");
}

// Why a daemon cannot be given a small record folder here: a mount namespace cannot be made.
std::optional<std::string> smallFolderUnavailable(const std::string& folder) {
    int out[2];
    if (::pipe(out) != 0) {
        return "no pipe";
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    std::string size = "8k";
    std::string f = folder;
    std::string tool = VELMO_SMALL_FOLDER_TOOL;
    char* argv[] = {tool.data(), size.data(), f.data(), nullptr};
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string why;
    char buf[256];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) {
        why.append(buf, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    int status = 0;
    if (rc != 0 || ::waitpid(pid, &status, 0) != pid) {
        return "cannot run " + tool;
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        return std::nullopt;
    }
    return "no record folder of a few pages can be given to the daemon here: " + why;
}

bool underCi() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && (std::string(ci) == "1" || ::strcasecmp(ci, "true") == 0);
}

// The daemon's record folder is a tmpfs of two pages, one of them taken: room for one record.
// The pause of a running unit writes its record before the stop, and has no room to say, after
// its rename, that the file is aside: it puts the file back and starts the unit again, and says
// so, with no record left. Once there is room, the pause is made and recorded; the hand restore
// of the README, leaving that record and the unit stopped, is then never undone by an Enable, nor
// by a Disable and an Enable.
TEST_F(DaemonRecordTest, AFullRecordFolderNeverLeavesAPauseSaidDoneWithoutItsRecord) {
    if (const auto why = smallFolderUnavailable(dir_.file("state"))) {
        if (underCi()) {
            GTEST_FAIL() << *why << " (under CI this test fails rather than skip)";
        }
        GTEST_SKIP() << *why;
    }
    dir_.write("system/y.service", "[Service]\n");
    dir_.write("running", "");
    auto small = daemon("small.log", {VELMO_SMALL_FOLDER_TOOL, "8k", dir_.file("state")});
    auto c = client();
    ASSERT_EQ(c.call(Request::ping(1))->result.exitCode, 0);
    // The record folder as the daemon sees it.
    const std::string state =
        "/proc/" + std::to_string(small->pid()) + "/root" + dir_.file("state");
    const std::string filler = state + "/filler";
    std::ofstream(filler) << std::string(4096, 'x');
    ASSERT_EQ(fs::file_size(filler), 4096u);
    const std::string record = state + "/y.service.velmo-disabled.state";

    EXPECT_EQ(move(c, unit_, paused_),
              (HelperReply{-1, "Move failed: cannot record that y.service.velmo-disabled is "
                               "paused; the entry is back in place"}));
    EXPECT_TRUE(fs::exists(unit_));
    EXPECT_FALSE(fs::exists(paused_));
    EXPECT_TRUE(fs::exists(dir_.file("running")));
    EXPECT_FALSE(fs::exists(record));

    fs::remove(filler);
    ASSERT_EQ(move(c, unit_, paused_), (HelperReply{0, "Moved"}));
    EXPECT_EQ(test::stateLinesOf(readAll(record)), "active\n");
    fs::rename(paused_, unit_);
    EXPECT_FALSE(fs::exists(dir_.file("running")));
    EXPECT_EQ(move(c, paused_, unit_), (HelperReply{0, "Already enabled"}));
    EXPECT_FALSE(fs::exists(dir_.file("running")));
    EXPECT_EQ(move(c, unit_, paused_), (HelperReply{0, "Moved"}));
    EXPECT_EQ(move(c, paused_, unit_), (HelperReply{0, "Moved"}));
    EXPECT_FALSE(fs::exists(dir_.file("running")));
    EXPECT_EQ(small->stop(SIGTERM), 0);
}

} // namespace
} // namespace velmo::helper
