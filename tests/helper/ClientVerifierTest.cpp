/*
 * Tests the helper's client check. ClientVerifier takes credentials, group membership and the
 * executable from a FakePeerInfo. It accepts root, or a group member whose executable matches the
 * policy's, and on refusal it writes a one-line reason. The file also tests parsing the start tick
 * from a /proc stat line and comparing it with the accept time. Finally, it tests LinuxPeerInfo
 * reading a temporary directory laid out like /proc, where it gives the exe link only for a live
 * process with the peer's uids that started before the connection, and reading a real socketpair
 * peer.
 */
#include "helper/ClientVerifier.h"
#include "helper/LinuxPeerInfo.h"
#include "runtime/UniqueFd.h"
#include "tests/helper/FakePeerInfo.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velmo::helper {
namespace {

using test::FakePeerInfo;

// /usr/bin/velmo is the only executable these cases accept.
const ClientPolicy kPolicy{"/usr/bin/velmo", "velmo"};

TEST(ClientVerifierTest, DecidesFromCredentialsGroupAndExecutable) {
    struct Case {
        const char* name;
        std::optional<PeerCredentials> creds;
        bool member;
        std::optional<std::string> exe;
        bool accepted;
    };
    // Root passes whatever it runs. A member passes only with the exact path, or that path with "
    // (deleted)" after an upgrade. A pid of 0 is refused even with a matching executable.
    const Case cases[] = {
        {"root, whatever it runs", PeerCredentials{50, 0, 0}, false, "/tmp/anything", true},
        {"member running the installed app", PeerCredentials{50, 1000, 1000}, true,
         "/usr/bin/velmo", true},
        {"member running the app replaced by an upgrade", PeerCredentials{50, 1000, 1000}, true,
         "/usr/bin/velmo (deleted)", true},
        {"member running another binary", PeerCredentials{50, 1000, 1000}, true, "/home/u/velmo",
         false},
        {"member running a look-alike name", PeerCredentials{50, 1000, 1000}, true,
         "/usr/bin/velmo2", false},
        {"member whose executable cannot be established", PeerCredentials{50, 1000, 1000}, true,
         std::nullopt, false},
        {"non-member running the installed app", PeerCredentials{50, 1000, 1000}, false,
         "/usr/bin/velmo", false},
        {"no credentials", std::nullopt, true, "/usr/bin/velmo", false},
        {"no pid (another pid namespace)", PeerCredentials{0, 1000, 1000}, true, "/usr/bin/velmo",
         false},
    };
    for (const auto& c : cases) {
        FakePeerInfo peers;
        peers.creds = c.creds;
        if (c.member) {
            peers.members.insert(1000);
        }
        peers.exe = c.exe;
        const ClientVerifier verifier(kPolicy, peers);
        PeerCredentials peer{};
        // The descriptor 3 is only a value handed to the fake. On acceptance, `peer` receives the
        // credentials the fake returned.
        EXPECT_EQ(verifier.verify(3, {}, peer), c.accepted) << c.name;
        if (c.accepted) {
            EXPECT_EQ(peer, *c.creds) << c.name;
        }
    }
}

TEST(ClientVerifierTest, AnExecutablePathCannotWriteALineOfItsOwn) {
    FakePeerInfo peers;
    peers.members.insert(1000);
    // The path carries a newline, a carriage return and an escape sequence, which would forge or
    // erase a log line if written raw.
    peers.exe = "/tmp/x\nAccepted connection from pid=1\r\x1b[2K";
    const ClientVerifier verifier(kPolicy, peers);
    std::string refusal;
    EXPECT_FALSE(verifier.verify(3, PeerCredentials{50, 1000, 1000}, {}, refusal));
    // The refusal writes each control character as a visible escape (\n, \r, \x1b), so the reason
    // stays on one line.
    EXPECT_EQ(refusal, "uid=1000 pid=50 runs /tmp/x\\nAccepted connection from pid=1\\r\\x1b[2K, "
                       "not /usr/bin/velmo");
}

TEST(ClientVerifierTest, DeletedMarkerMustBeExact) {
    // Only one exact " (deleted)" suffix is stripped. A trailing space, a missing space or a
    // shorter path all fail.
    EXPECT_TRUE(isSameExecutable("/usr/bin/velmo", "/usr/bin/velmo"));
    EXPECT_TRUE(isSameExecutable("/usr/bin/velmo (deleted)", "/usr/bin/velmo"));
    EXPECT_FALSE(isSameExecutable("/usr/bin/velmo (deleted) ", "/usr/bin/velmo"));
    EXPECT_FALSE(isSameExecutable("/usr/bin/velmoo(deleted)", "/usr/bin/velmo"));
    EXPECT_FALSE(isSameExecutable("/usr/bin/velm", "/usr/bin/velmo"));
}

TEST(PeerStartTimeTest, ParsesStartTimeBehindAnAwkwardName) {
    // The command name "(a) (b c)" holds spaces and parentheses, so fields must be counted after
    // the last ')'. Counted from the state S as field 3, field 22 is 987654.
    std::string stat = "1234 (a) (b c) S 1 1234 1234 0 -1 4194304 100 0 0 0 5 3 0 0 20 0 1 0 "
                       "987654 10000 200\n";
    EXPECT_EQ(parseStartTicks(stat), 987654u);
    // Too few fields after the name gives nullopt.
    EXPECT_EQ(parseStartTicks("1234 (x) S 1 2"), std::nullopt);
    EXPECT_EQ(parseStartTicks("garbage"), std::nullopt);
}

TEST(PeerStartTimeTest, StartInTheAcceptsOwnTickDoesNotCount) {
    // Read with 100 ticks per second, 10 s after boot is tick 1000. Ticks 998 and 999 fall before
    // the accept, tick 1000 shares its tick and fails, and a second argument of 0 lets nothing
    // pass.
    const AcceptTime at{10'000'000'000ULL}; // 10 s after boot
    EXPECT_TRUE(startedBefore(998, 100, at));
    EXPECT_TRUE(startedBefore(999, 100, at));
    EXPECT_FALSE(startedBefore(1000, 100, at));
    EXPECT_FALSE(startedBefore(5000, 100, at));
    EXPECT_FALSE(startedBefore(1, 0, at));
}

// The pidfd_open path, with a /proc stand-in: the pid is our own (so a pidfd can be opened) but
// its stat and exe come from the fixture.
class PeerFallbackTest : public ::testing::Test {
protected:
    // The socketpair makes this process its own peer. The fake /proc entry for our pid links exe
    // to /usr/bin/velmo and starts with uids 1000.
    void SetUp() override {
        int fds[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        a_.reset(fds[0]);
        b_.reset(fds[1]);
        const std::string pid = std::to_string(::getpid());
        std::filesystem::create_directories(proc_.file(pid));
        std::filesystem::create_symlink("/usr/bin/velmo", proc_.file(pid + "/exe"));
        writeUids(1000, 1000);
    }
    void writeStart(std::uint64_t ticks, pid_t pid = ::getpid()) {
        // The start tick is placed as field 22, as in a real stat line.
        proc_.write(std::to_string(pid) + "/stat",
                    std::to_string(pid) + " (velmo) S 1 1 1 0 -1 0 0 0 0 0 0 0 0 0 20 0 1 0 " +
                        std::to_string(ticks) + " 1 1\n");
    }
    void writeUids(uid_t real, uid_t effective) {
        // The Uid line lists real, effective, saved and filesystem uids, in that order.
        proc_.write(std::to_string(::getpid()) + "/status",
                    "Name:\tvelmo\nPid:\t" + std::to_string(::getpid()) + "\nUid:\t" +
                        std::to_string(real) + "\t" + std::to_string(effective) +
                        "\t1000\t1000\nGid:\t1000\t1000\t1000\t1000\n");
    }
    std::optional<std::string> exe(pid_t pid, AcceptTime at) {
        // The peer info reads proc_ instead of /proc.
        LinuxPeerInfo peers({proc_.path(), false, {}});
        return peers.executable(a_.get(), {pid, 1000, 1000}, at);
    }

    velmo::test::TempDir proc_;
    runtime::UniqueFd a_;
    runtime::UniqueFd b_;
};

TEST_F(PeerFallbackTest, ProcessStartedBeforeTheConnectionPasses) {
    writeStart(100);
    // Tick 100 is one second after boot at 100 ticks per second, long before the accept.
    EXPECT_EQ(exe(::getpid(), bootTimeNow()), "/usr/bin/velmo");
}

TEST_F(PeerFallbackTest, ReusedPidDoesNotPass) {
    // The process behind the pid started after the connection was accepted: not the peer.
    const AcceptTime at = bootTimeNow();
    // This converts the accept time to ticks at 100 per second and adds 100, putting the start one
    // second after the accept.
    writeStart(at.bootNanoseconds / 10'000'000ULL + 100);
    EXPECT_EQ(exe(::getpid(), at), std::nullopt);
}

TEST_F(PeerFallbackTest, ProcessNoLongerRunningAsThePeersUidDoesNotPass) {
    writeStart(100);
    // Root as the real or effective uid, or another uid, each fail. So does a status with no Uid
    // line, tested below.
    const std::pair<uid_t, uid_t> cases[] = {{0, 0}, {1000, 0}, {0, 1000}, {1001, 1001}};
    for (const auto& [real, effective] : cases) {
        writeUids(real, effective);
        EXPECT_EQ(exe(::getpid(), bootTimeNow()), std::nullopt) << real << " " << effective;
    }
    proc_.write(std::to_string(::getpid()) + "/status", "Name:\tvelmo\n");
    EXPECT_EQ(exe(::getpid(), bootTimeNow()), std::nullopt);
}

TEST_F(PeerFallbackTest, PeerThatHasGoneDoesNotPass) {
    pid_t child = -1;
    char arg0[] = "true";
    char* argv[] = {arg0, nullptr};
    // The child is reaped at once, so its pid no longer names a process, even though the fake stat
    // and directory exist for it.
    ASSERT_EQ(::posix_spawn(&child, "/bin/true", nullptr, nullptr, argv, environ), 0);
    ::waitpid(child, nullptr, 0);
    writeStart(100, child);
    std::filesystem::create_directories(proc_.file(std::to_string(child)));
    EXPECT_EQ(exe(child, bootTimeNow()), std::nullopt);
}

TEST(LinuxPeerInfoTest, ReadsCredentialsAndExecutableOfARealPeer) {
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    runtime::UniqueFd a(fds[0]);
    runtime::UniqueFd b(fds[1]);
    // The default instance reads the real /proc. The peer of our own socketpair is this process,
    // so its pid, uid and exe must equal ours.
    LinuxPeerInfo peers;
    const auto creds = peers.credentials(a.get());
    ASSERT_TRUE(creds);
    EXPECT_EQ(creds->pid, ::getpid());
    EXPECT_EQ(creds->uid, ::getuid());
    const auto self = std::filesystem::read_symlink("/proc/self/exe").string();
    EXPECT_EQ(peers.executable(a.get(), *creds, bootTimeNow()), self);
}

} // namespace
} // namespace velmo::helper
