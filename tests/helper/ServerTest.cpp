#include "helper/Server.h"
#include "tests/helper/FakeSystemd.h"
#include "tests/helper/LiveDaemonCore.h"
#include "tests/helper/TestClient.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <iostream>
#include <mutex>
#include <optional>
#include <set>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>

namespace velmo::helper {
namespace {

using namespace std::chrono_literals;
using protocol::HelperReply;
using protocol::Operation;
using protocol::Reply;
using protocol::Request;
using test::be32;
using test::frame;
using test::TestClient;

// A child that sleeps for half a minute, for a signal to reach; -1 when it did not start.
pid_t spawnSleeper() {
    pid_t pid = -1;
    char arg0[] = "sleep";
    char arg1[] = "30";
    char* argv[] = {arg0, arg1, nullptr};
    return ::posix_spawn(&pid, "/bin/sleep", nullptr, nullptr, argv, environ) == 0 ? pid : -1;
}

// The server core in this process, live on its socket, with limits small enough to reach.
// Holds the daemon's threads that wait on it until it is released, at the latest when it goes.
struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    void wait() {
        std::unique_lock lock(mutex);
        opened.wait(lock, [this] { return open; });
    }
    void release() {
        std::lock_guard lock(mutex);
        open = true;
        opened.notify_all();
    }
    ~Gate() { release(); }
    Gate() = default;
    Gate(const Gate&) = delete;
    Gate& operator=(const Gate&) = delete;
};

class ServerTest : public ::testing::Test {
protected:
    void SetUp() override { daemon_.peers.members = {1000, 2001}; }

    static ServerLimits limits() {
        ServerLimits limits;
        limits.maxConnections = 4;
        limits.maxUnchecked = 6;
        limits.maxPerUid = 4;
        limits.partialFrameLimit = 300ms;
        limits.replyWriteLimit = 1s;
        limits.acceptBurst = 10'000;
        limits.idleExit = 1h;
        return limits;
    }
    TestClient client() {
        auto c = TestClient::connect(daemon_.socketPath);
        EXPECT_TRUE(c);
        return std::move(*c);
    }
    bool pingWorks() {
        auto c = client();
        const auto reply = c.call(Request::ping(77));
        return reply && reply->result.output == "pong from com.qv.velmo.helper v1.2.3";
    }

    test::LiveDaemonCore daemon_{limits()};
};

TEST_F(ServerTest, AnswersEachRequestWithItsOwnId) {
    auto c = client();
    ASSERT_TRUE(c.send(Request::purgeMemory(10)));
    ASSERT_TRUE(c.send(Request::ping(11)));
    ASSERT_TRUE(c.send(Request::version(12)));
    ASSERT_TRUE(c.sendRaw(frame(std::string("\x01\x2a\x00\x00\x00\x0d", 6))));
    EXPECT_EQ(c.receive(), (Reply{Operation::purgeMemory, 10, {0, "sync ok\npurge: ok"}}));
    EXPECT_EQ(c.receive(),
              (Reply{Operation::ping, 11, {0, "pong from com.qv.velmo.helper v1.2.3"}}));
    EXPECT_EQ(c.receive(), (Reply{Operation::version, 12, {0, "1.2.3"}}));
    EXPECT_EQ(c.receive(),
              (Reply{static_cast<Operation>(42), 13, {-1, "Rejected: unknown operation"}}));
}

TEST_F(ServerTest, PassesTheCallersUidToKill) {
    if (::getuid() == 1000) {
        GTEST_SKIP() << "the fake caller's uid is this test's own";
    }
    const pid_t child = spawnSleeper();
    ASSERT_GT(child, 0);
    auto c = client();
    // The sleeper is not the caller's (uid 1000): the kill must be refused.
    const auto reply = c.call(Request::kill(1, child, 0));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->result, (HelperReply{EPERM, "kill failed: Operation not permitted"}));
}

TEST_F(ServerTest, SlowRequestOnOneConnectionDoesNotHoldUpAnother) {
    daemon_.tools.setDelay(600ms);
    auto slow = client();
    ASSERT_TRUE(slow.send(Request::purgeMemory(1)));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(pingWorks());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
    EXPECT_TRUE(slow.receive());
}

TEST_F(ServerTest, MalformedFramesCloseTheConnectionAndNothingRuns) {
    const std::string move = std::string("\x01\x07\x00\x00\x00\x01", 6);
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"length zero", be32(0)},
        {"length over the limit", be32(16 * 1024 + 1) + "x"},
        {"largest length", be32(0xFFFFFFFF)},
        {"unknown version", frame(std::string("\x02\x01\x00\x00\x00\x01", 6))},
        {"trailing bytes", frame(std::string("\x01\x01\x00\x00\x00\x01\x00", 7))},
        {"invalid UTF-8", frame(move + be32(1) + "\xFF" + be32(1) + "b")},
        {"embedded NUL", frame(move + be32(3) + std::string("a\0b", 3) + be32(1) + "b")},
        {"string past the end", frame(move + be32(100) + "a")},
    };
    for (const auto& c : cases) {
        auto conn = client();
        ASSERT_TRUE(conn.sendRaw(c.bytes)) << c.name;
        EXPECT_TRUE(conn.closedByPeer()) << c.name;
    }
    EXPECT_TRUE(daemon_.tools.calls().empty());
    EXPECT_TRUE(pingWorks());
}

TEST_F(ServerTest, HalfAFrameThenHangUpIsJustAClosedConnection) {
    {
        auto conn = client();
        const auto full = *protocol::encodeRequest(Request::purgeMemory(1));
        ASSERT_TRUE(conn.sendRaw(full.substr(0, full.size() / 2)));
    }
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(daemon_.tools.calls().empty());
    EXPECT_TRUE(pingWorks());
}

TEST_F(ServerTest, StalledSenderIsCutOff) {
    auto conn = client();
    const auto full = *protocol::encodeRequest(Request::ping(1));
    ASSERT_TRUE(conn.sendRaw(full.substr(0, 5)));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(conn.closedByPeer(3s));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 250ms);
}

TEST_F(ServerTest, TricklingSenderIsCutOffToo) {
    auto conn = client();
    const auto full = *protocol::encodeRequest(Request::moveStartupEntry(1, "/a", "/b"));
    bool closed = false;
    for (std::size_t i = 0; i + 1 < full.size() && !closed; ++i) {
        closed = !conn.sendRaw(full.substr(i, 1)) || conn.closedByPeer(100ms);
    }
    EXPECT_TRUE(closed || conn.closedByPeer(1s));
}

TEST_F(ServerTest, RefusedPeerGetsNoReply) {
    daemon_.peers.members.clear();
    auto conn = client();
    conn.send(Request::purgeMemory(1));
    EXPECT_TRUE(conn.closedByPeer());
    daemon_.peers.members = {1000};
    daemon_.peers.exe = "/tmp/velmo";
    auto other = client();
    other.send(Request::purgeMemory(2));
    EXPECT_TRUE(other.closedByPeer());
    EXPECT_TRUE(daemon_.tools.calls().empty());
}

TEST_F(ServerTest, FloodBeyondTheCapIsTurnedAwayAndTheServerRecovers) {
    std::vector<TestClient> held;
    for (int i = 0; i < 4; ++i) {
        held.push_back(client());
        ASSERT_TRUE(held.back().call(Request::ping(static_cast<std::uint32_t>(i))));
    }
    std::vector<TestClient> extra;
    for (int i = 0; i < 20; ++i) {
        extra.push_back(client());
    }
    for (auto& c : extra) {
        EXPECT_TRUE(c.closedByPeer());
    }
    held.clear();
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(pingWorks());
}

TEST_F(ServerTest, AStuckMembersConnectionsCannotCrowdOutTheApp) {
    // Another member's connections hang in their executable check; the app's user still gets in.
    Gate gate;
    daemon_.peers.onExecutableCheck = [&gate](uid_t uid) {
        if (uid == 2001) {
            gate.wait();
        }
    };
    std::vector<TestClient> flood;
    for (int i = 0; i < 20; ++i) {
        flood.push_back(*TestClient::connectAs(daemon_.socketPath, 2001));
    }
    EXPECT_TRUE(pingWorks());
    gate.release();
    for (auto& c : flood) {
        c.send(Request::ping(1));
    }
    int served = 0;
    for (auto& c : flood) {
        served += c.receive(2s) ? 1 : 0;
    }
    EXPECT_LE(served, 4) << "one uid holds at most its share of connections";
}

TEST_F(ServerTest, NonMembersAreTurnedAwayByTheListenerAndMembersStayServed) {
    std::mutex mutex;
    std::set<std::thread::id> checkedOn;
    daemon_.peers.onMemberCheck = [&](uid_t uid) {
        if (uid == 2000) {
            std::lock_guard lock(mutex);
            checkedOn.insert(std::this_thread::get_id());
        }
    };
    std::atomic<bool> flooding{true};
    std::atomic<int> refused{0};
    std::vector<std::thread> flood;
    for (int t = 0; t < 4; ++t) {
        flood.emplace_back([&] {
            while (flooding) {
                if (auto c = TestClient::connectAs(daemon_.socketPath, 2000)) {
                    c->send(Request::purgeMemory(1));
                    refused += c->closedByPeer(2s) ? 1 : 0;
                }
            }
        });
    }
    // A member connects and pings, again and again, while the flood lasts.
    std::vector<double> latencies;
    const auto until = std::chrono::steady_clock::now() + 1500ms;
    while (std::chrono::steady_clock::now() < until) {
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(pingWorks());
        latencies.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
        std::this_thread::sleep_for(10ms);
    }
    flooding = false;
    for (auto& t : flood) {
        t.join();
    }
    std::sort(latencies.begin(), latencies.end());
    std::cout << "member ping (connect + call) during a flood of " << refused.load()
              << " non-member connections: median " << latencies[latencies.size() / 2]
              << " ms, p99 " << latencies[latencies.size() * 99 / 100] << " ms, max "
              << latencies.back() << " ms over " << latencies.size() << " pings\n";
    RecordProperty("member_ping_median_us",
                   static_cast<int>(latencies[latencies.size() / 2] * 1000));
    EXPECT_GT(refused.load(), 100);
    EXPECT_TRUE(daemon_.tools.calls().empty());
    // Every non-member was checked on one thread: the listener's.
    std::lock_guard lock(mutex);
    EXPECT_EQ(checkedOn, std::set<std::thread::id>{daemon_.listenerThread()});
}

TEST_F(ServerTest, EveryConnectionWaitingIsTakenInOnOneWakeUp) {
    // The listener looks at its executable once per wake-up, before it accepts: hold it there
    // while a crowd queues up behind the first connection, with a member at the back.
    const auto gate = std::make_shared<Gate>();
    const std::shared_ptr<void> opener(nullptr, [gate](void*) { gate->release(); });
    std::atomic<int> looks{0};
    daemon_.executable.onLook = [gate, &looks, listener = daemon_.listenerThread()] {
        if (std::this_thread::get_id() == listener && looks++ == 0) {
            gate->wait();
        }
    };
    std::vector<TestClient> crowd;
    crowd.push_back(*TestClient::connectAs(daemon_.socketPath, 2000));
    while (looks.load() == 0) {
        std::this_thread::sleep_for(1ms);
    }
    for (int i = 0; i < 20; ++i) {
        crowd.push_back(*TestClient::connectAs(daemon_.socketPath, 2000));
    }
    auto member = client();
    gate->release();
    ASSERT_TRUE(member.call(Request::ping(1)));
    for (auto& c : crowd) {
        EXPECT_TRUE(c.closedByPeer());
    }
    EXPECT_EQ(looks.load(), 1) << "the listener woke once per waiting connection";
}

TEST_F(ServerTest, OneUidsBurstOfConnectionsIsCutOffBeforeAnyCheck) {
    auto limits = ServerTest::limits();
    limits.acceptBurst = 10;
    limits.acceptRefill = 1h;
    daemon_.restart(limits);
    std::atomic<int> checks{0};
    daemon_.peers.onMemberCheck = [&checks](uid_t uid) { checks += uid == 2000 ? 1 : 0; };
    for (int i = 0; i < 40; ++i) {
        auto c = TestClient::connectAs(daemon_.socketPath, 2000);
        ASSERT_TRUE(c);
        EXPECT_TRUE(c->closedByPeer());
    }
    EXPECT_EQ(checks.load(), 10);
    EXPECT_TRUE(pingWorks()) << "another uid has its own budget";
}

TEST_F(ServerTest, AMemberTakenOutOfTheGroupIsRefusedAtItsNextRequest) {
    auto c = client();
    EXPECT_TRUE(c.call(Request::ping(1)));
    daemon_.peers.removeMember(1000);
    ASSERT_TRUE(c.send(Request::purgeMemory(2)));
    EXPECT_TRUE(c.closedByPeer());
    EXPECT_TRUE(daemon_.tools.calls().empty());
}

TEST_F(ServerTest, AConnectionEndsAfterItsLifetimeButNeverMidRequest) {
    auto limits = ServerTest::limits();
    limits.connectionLifetime = 300ms;
    daemon_.restart(limits);
    daemon_.tools.setDelay(500ms);
    auto c = client();
    std::this_thread::sleep_for(150ms);
    ASSERT_TRUE(c.send(Request::purgeMemory(1)));
    // The lifetime runs out while the purge runs: the purge is answered, then the door closes.
    EXPECT_EQ(c.receive(), (Reply{Operation::purgeMemory, 1, {0, "sync ok\npurge: ok"}}));
    EXPECT_TRUE(c.closedByPeer());
    EXPECT_TRUE(pingWorks());
}

TEST_F(ServerTest, ASilentConnectionGivesItsPlaceBack) {
    auto limits = ServerTest::limits();
    limits.idleConnectionLimit = 400ms;
    daemon_.restart(limits);
    // A member's whole share, each connection asking once and then saying nothing more.
    std::vector<TestClient> held;
    for (int i = 0; i < 4; ++i) {
        held.push_back(client());
        ASSERT_TRUE(held.back().call(Request::ping(1)));
    }
    // One that keeps asking stays open past the limit.
    for (int i = 0; i < 4; ++i) {
        std::this_thread::sleep_for(150ms);
        ASSERT_TRUE(held[0].call(Request::ping(2))) << i;
    }
    for (std::size_t i = 1; i < held.size(); ++i) {
        EXPECT_TRUE(held[i].closedByPeer(2s)) << i;
    }
    EXPECT_TRUE(held[0].closedByPeer(2s)) << "silent since its last answer";
    EXPECT_TRUE(pingWorks()) << "the places came back";
}

TEST_F(ServerTest, AnIdleServerEndsByItselfAndAnOpenConnectionKeepsItGoing) {
    auto limits = ServerTest::limits();
    limits.idleExit = 300ms;
    daemon_.restart(limits);
    {
        auto held = client();
        EXPECT_TRUE(held.call(Request::ping(1)));
        EXPECT_FALSE(daemon_.endsWithin(600ms)) << "a connection is open";
        // A non-member's connections do not count as company.
        for (int i = 0; i < 5; ++i) {
            EXPECT_TRUE(TestClient::connectAs(daemon_.socketPath, 2000)->closedByPeer());
        }
    }
    EXPECT_TRUE(daemon_.endsWithin(2s));
}

TEST_F(ServerTest, AReplacedExecutableAnswersThenFinishesWhatIsInFlightAndEnds) {
    daemon_.tools.setDelay(400ms);
    auto slow = client();
    auto other = client();
    EXPECT_TRUE(other.call(Request::ping(1)));
    ASSERT_TRUE(slow.send(Request::purgeMemory(1)));
    while (daemon_.tools.calls().empty()) {
        std::this_thread::sleep_for(5ms);
    }
    daemon_.executable.upgraded = true;
    // Answered, then closed: the next request belongs to the new binary.
    EXPECT_EQ(other.call(Request::version(2)), (Reply{Operation::version, 2, {0, "1.2.3"}}));
    EXPECT_TRUE(other.closedByPeer());
    EXPECT_EQ(slow.receive(), (Reply{Operation::purgeMemory, 1, {0, "sync ok\npurge: ok"}}));
    EXPECT_TRUE(slow.closedByPeer());
    EXPECT_TRUE(daemon_.endsWithin(2s));
    // A connection that arrives now waits in the socket's queue for the new binary.
    auto late = client();
    ASSERT_TRUE(late.send(Request::ping(3)));
    EXPECT_EQ(late.receive(200ms), std::nullopt);
}

TEST_F(ServerTest, EverythingAClientCanMakeTheDaemonLogIsRateLimited) {
    auto limits = ServerTest::limits();
    limits.maxPerUid = 16;
    limits.maxConnections = 16;
    limits.refusalLinesPerSecond = 5;
    limits.clientLinesPerSecond = 5;
    daemon_.restart(limits);
    velmo::test::LogCapture captured;
    const auto start = std::chrono::steady_clock::now();
    // A member's requests, each of which logs, on one connection and on many...
    auto c = client();
    for (std::uint32_t i = 0; i < 100; ++i) {
        ASSERT_TRUE(c.call(Request::ping(i)));
        ASSERT_TRUE(c.call(Request::kill(i, 1, 9)));
        ASSERT_TRUE(c.call(Request::kill(i, 999'999'999, 15)));
        ASSERT_TRUE(c.call(Request::dumpBackgroundTasks(i)));
        ASSERT_TRUE(c.call(Request::moveStartupEntry(i, "/tmp/x", "/tmp/y")));
        ASSERT_TRUE(c.call(Request::purgeMemory(i)));
    }
    for (int i = 0; i < 40; ++i) {
        EXPECT_TRUE(pingWorks());
        auto bad = client();
        ASSERT_TRUE(bad.sendRaw(be32(0)));
        EXPECT_TRUE(bad.closedByPeer());
    }
    // ...and connections of a user outside the group.
    for (int i = 0; i < 40; ++i) {
        EXPECT_TRUE(TestClient::connectAs(daemon_.socketPath, 2000)->closedByPeer());
    }
    // Past the limits' window, the next line brings the count of what was held back.
    std::this_thread::sleep_for(1100ms);
    EXPECT_TRUE(pingWorks());
    std::this_thread::sleep_for(50ms);
    captured.stop();
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start)
            .count();
    // Five lines a second for each of the two limits, and a count of what each held back, besides
    // the two of the one purge that ran (the others answered from it): however slowly a loaded
    // machine runs this, about a thousand lines would go out without the limits.
    EXPECT_LE(captured.lines.size(), static_cast<std::size_t>(2 * (5 + 1) * (seconds + 1) + 2));
    EXPECT_TRUE(std::any_of(captured.lines.begin(), captured.lines.end(),
                            [](const std::string& l) { return l.starts_with("suppressed "); }));
}

TEST_F(ServerTest, WhatAMemberChangesIsLoggedThroughAnyFloodOfOtherLines) {
    auto limits = ServerTest::limits();
    limits.clientLinesPerSecond = 5;
    daemon_.restart(limits);
    test::FakeSystemd systemd(daemon_.tools);
    systemd.set("x.service", {"enabled", "active"});
    daemon_.folders.dir.write("system/x.service", "[Service]");
    const std::string unit = daemon_.folders.units + "/x.service";
    velmo::test::LogCapture captured;
    const auto start = std::chrono::steady_clock::now();
    // Another member's pings use up the limit, on a connection of their own...
    auto flood = TestClient::connectAs(daemon_.socketPath, 2001);
    ASSERT_TRUE(flood);
    for (std::uint32_t i = 0; i < 50; ++i) {
        ASSERT_TRUE(flood->call(Request::ping(i)));
    }
    // ...then this member's pause of a unit and a purge, with the pings going on between them.
    auto c = client();
    const auto moved = c.call(Request::moveStartupEntry(1, unit, unit + ".velmo-disabled"));
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->result, (HelperReply{0, "Moved"}));
    for (std::uint32_t i = 0; i < 50; ++i) {
        ASSERT_TRUE(flood->call(Request::ping(i)));
    }
    ASSERT_TRUE(c.call(Request::purgeMemory(2)));
    captured.stop();
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start)
            .count();
    // Each change names who asked, and the entry.
    const std::string by = " (by uid 1000 pid 4321)";
    for (const std::string& line :
         {"moveLaunchAgentPlist: systemctl stop --no-block -- x.service exit=0" + by,
          "unit state: x.service.velmo-disabled recorded as running" + by,
          "moveLaunchAgentPlist: systemctl daemon-reload exit=0" + by,
          "moveLaunchAgentPlist ok: x.service -> x.service.velmo-disabled in " +
              daemon_.folders.units + by,
          std::string("purgeMemory: starting"), "purgeMemory: purge exit=0" + by}) {
        EXPECT_TRUE(captured.contains(line)) << line;
    }
    // The pings, before the move and after it, are still held to the limit.
    EXPECT_LE(std::count(captured.lines.begin(), captured.lines.end(), "ping"),
              static_cast<std::ptrdiff_t>(5 * (seconds + 1)));
}

TEST_F(ServerTest, OneMembersFloodOfLinesHidesNothingAnotherMemberDoes) {
    auto limits = ServerTest::limits();
    limits.clientLinesPerSecond = 5;
    daemon_.restart(limits);
    // The other member is this test's own user, so its kills reach its own processes.
    const uid_t own = ::getuid();
    daemon_.peers.members.insert(own);
    std::vector<pid_t> sleepers(3, -1);
    for (auto& pid : sleepers) {
        pid = spawnSleeper();
        ASSERT_GT(pid, 0);
    }
    velmo::test::LogCapture captured;
    auto flood = TestClient::connectAs(daemon_.socketPath, 2001);
    ASSERT_TRUE(flood);
    for (std::uint32_t i = 0; i < 200; ++i) {
        ASSERT_TRUE(flood->call(Request::ping(i)));
    }
    auto c = TestClient::connectAs(daemon_.socketPath, own);
    ASSERT_TRUE(c);
    for (std::size_t i = 0; i < sleepers.size(); ++i) {
        const auto reply = c->call(Request::kill(static_cast<std::uint32_t>(i), sleepers[i], 15));
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->result.exitCode, 0) << reply->result.output;
        ASSERT_TRUE(flood->call(Request::ping(1000)));
    }
    for (const pid_t pid : sleepers) {
        ::waitpid(pid, nullptr, 0);
    }
    captured.stop();
    const std::string by = "uid " + std::to_string(own) + " pid 5000";
    EXPECT_TRUE(captured.contains("Accepted connection from " + by));
    for (const pid_t pid : sleepers) {
        EXPECT_TRUE(captured.contains("killPID: sent 15 to pid " + std::to_string(pid) + " (by " +
                                      by + ")"))
            << pid;
    }
    EXPECT_LE(std::count(captured.lines.begin(), captured.lines.end(), "ping"), 10)
        << "the flood is still held to its own limit";
}

TEST_F(ServerTest, OneMembersLoopOfChangesStaysAFewHundredLinesAndHidesNoOneElses) {
    daemon_.restart(limits());
    // The looping member is this test's own user, so its signals reach its own process.
    const uid_t own = ::getuid();
    const uid_t other = own + 1;
    daemon_.peers.members.insert(own);
    daemon_.peers.members.insert(other);
    test::FakeSystemd systemd(daemon_.tools);
    systemd.set("x.service", {"enabled", "active"});
    daemon_.folders.dir.write("system/x.service", "[Service]");
    const std::string unit = daemon_.folders.units + "/x.service";
    const pid_t sleeper = spawnSleeper();
    ASSERT_GT(sleeper, 0);
    velmo::test::LogCapture captured;
    auto loop = TestClient::connectAs(daemon_.socketPath, own);
    auto c = TestClient::connectAs(daemon_.socketPath, other);
    ASSERT_TRUE(loop && c);
    // Five seconds of SIGCONT in a loop, and the other member's pause half-way through.
    const auto start = std::chrono::steady_clock::now();
    std::size_t sent = 0;
    bool paused = false;
    while (std::chrono::steady_clock::now() - start < 5s) {
        const auto reply = loop->call(Request::kill(1, sleeper, SIGCONT));
        ASSERT_TRUE(reply);
        ASSERT_EQ(reply->result.exitCode, 0) << reply->result.output;
        ++sent;
        if (!paused && std::chrono::steady_clock::now() - start >= 2500ms) {
            const auto moved =
                c->call(Request::moveStartupEntry(2, unit, unit + ".velmo-disabled"));
            ASSERT_TRUE(moved);
            EXPECT_EQ(moved->result, (HelperReply{0, "Moved"}));
            paused = true;
        }
    }
    captured.stop();
    ::kill(sleeper, SIGKILL);
    ::waitpid(sleeper, nullptr, 0);
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start)
            .count();
    const std::string whose = " change lines of uid " + std::to_string(own);
    const auto counts =
        std::count_if(captured.lines.begin(), captured.lines.end(), [&whose](const std::string& l) {
            return l.starts_with("suppressed ") && l.ends_with(whose);
        });
    std::cout << "[ figure   ] " << sent << " signals in 5 s: " << captured.lines.size()
              << " lines, " << counts << " of them counts of unlogged changes\n";
    // A hundred change lines each two seconds, a count of the rest per window, and the few lines
    // of the connections and the pause: where every signal would otherwise have its line.
    EXPECT_LE(captured.lines.size(), static_cast<std::size_t>(101 * (seconds / 2 + 1) + 40));
    EXPECT_GE(counts, 1);
    const std::string by = " (by uid " + std::to_string(other) + " pid 5000)";
    EXPECT_TRUE(
        captured.contains("moveLaunchAgentPlist ok: x.service -> x.service.velmo-disabled in " +
                          daemon_.folders.units + by));
    EXPECT_TRUE(captured.contains("unit state: x.service.velmo-disabled recorded as running" + by));
}

TEST_F(ServerTest, AMembersQuickReconnectsAreNeverRefused) {
    // Each connection's thread is held right after its reply, as a loaded machine may leave it:
    // the places of every connection the member has closed are still taken when it comes back.
    // The hook keeps the gate alive for as long as the server may look; whatever happens below,
    // the held threads are let go before the server is stopped.
    const auto gate = std::make_shared<Gate>();
    const std::shared_ptr<void> opener(nullptr, [gate](void*) { gate->release(); });
    daemon_.executable.onLook = [gate, listener = daemon_.listenerThread()] {
        if (std::this_thread::get_id() != listener) {
            gate->wait();
        }
    };
    // Three times the member's share and the server's cap, one after the other.
    for (int i = 0; i < 12; ++i) {
        EXPECT_TRUE(pingWorks()) << "reconnect " << i;
    }
    // Connections still open keep their places: the share still holds.
    std::vector<TestClient> held;
    for (int i = 0; i < 4; ++i) {
        held.push_back(client());
        EXPECT_TRUE(held.back().call(Request::ping(1)));
    }
    EXPECT_TRUE(client().closedByPeer());
}

TEST_F(ServerTest, ALifetimeCannotBeStretchedByStartingTheNextFrameEarly) {
    auto limits = ServerTest::limits();
    limits.connectionLifetime = 300ms;
    limits.partialFrameLimit = 1s;
    daemon_.restart(limits);
    auto c = client();
    // Every send ends one request and starts the next, so a frame is always under way; each
    // is answered, and the partial frame's clock starts afresh each time.
    std::vector<std::string> frames;
    for (std::uint32_t i = 0; i < 60; ++i) {
        frames.push_back(*protocol::encodeRequest(Request::ping(i)));
    }
    ASSERT_TRUE(c.sendRaw(frames[0] + frames[1].substr(0, 1)));
    bool closed = false;
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t i = 1; i + 1 < frames.size() && !closed; ++i) {
        closed = !c.receive(1s) || !c.sendRaw(frames[i].substr(1) + frames[i + 1].substr(0, 1));
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_TRUE(closed) << "still open after "
                        << std::chrono::duration_cast<std::chrono::seconds>(
                               std::chrono::steady_clock::now() - start)
                               .count()
                        << " s";
}

TEST_F(ServerTest, WithoutAStopEventItRefusesToServe) {
    // No descriptor left for the stop event.
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
    const int lowest = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(lowest, 0);
    ::close(lowest);
    const rlimit low{static_cast<rlim_t>(lowest), old.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    auto broken = std::make_unique<Server>(daemon_.listenFd(), daemon_.verifier, daemon_.service());
    ::setrlimit(RLIMIT_NOFILE, &old);
    EXPECT_FALSE(broken->valid());
    broken->run(); // returns at once rather than serving with no way to stop
}

TEST_F(ServerTest, StopLetsTheRequestInFlightFinish) {
    daemon_.tools.setDelay(500ms);
    auto conn = client();
    ASSERT_TRUE(conn.send(Request::purgeMemory(5)));
    while (daemon_.tools.calls().empty()) {
        std::this_thread::sleep_for(5ms);
    }
    daemon_.server().requestStop();
    EXPECT_EQ(conn.receive(), (Reply{Operation::purgeMemory, 5, {0, "sync ok\npurge: ok"}}));
    EXPECT_TRUE(conn.closedByPeer());
}

TEST_F(ServerTest, StopAnswersAWaitingPurgeWithoutRunningIt) {
    daemon_.tools.setDelay(500ms);
    auto first = client();
    auto second = client();
    ASSERT_TRUE(first.send(Request::purgeMemory(1)));
    while (daemon_.tools.calls().empty()) {
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_TRUE(second.send(Request::purgeMemory(2)));
    std::this_thread::sleep_for(150ms); // the second now waits for the first
    const auto start = std::chrono::steady_clock::now();
    daemon_.server().requestStop();
    EXPECT_EQ(first.receive(), (Reply{Operation::purgeMemory, 1, {0, "sync ok\npurge: ok"}}));
    EXPECT_EQ(second.receive(),
              (Reply{Operation::purgeMemory, 2, {-1, "Rejected: helper is stopping"}}));
    daemon_.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 950ms);
    EXPECT_EQ(daemon_.tools.calls().size(), 1u);
}

// Waits for a log line that passes `match`, whichever thread of the daemon writes it.
class LineWaiter {
public:
    explicit LineWaiter(std::function<bool(std::string_view)> match) : match_(std::move(match)) {
        runtime::Log::setSink([this](runtime::LogLevel, std::string_view, std::string_view line) {
            std::lock_guard lock(mutex_);
            if (!found_ && match_(line)) {
                found_ = std::string(line);
                seen_.notify_all();
            }
        });
    }
    ~LineWaiter() { runtime::Log::setSink({}); }
    LineWaiter(const LineWaiter&) = delete;
    LineWaiter& operator=(const LineWaiter&) = delete;

    std::optional<std::string> waitFor(std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        seen_.wait_for(lock, limit, [this] { return found_.has_value(); });
        return found_;
    }

private:
    std::function<bool(std::string_view)> match_;
    std::mutex mutex_;
    std::condition_variable seen_;
    std::optional<std::string> found_;
};

// The app hangs up on a request only to ask anew (its retry, or an Undo of the same entry), so a
// move still waiting for its turn when its caller left must not be made after what came next.
TEST_F(ServerTest, AMoveWhoseCallerHungUpWhileItWaitedForItsTurnIsNotMade) {
    test::FakeSystemd systemd(daemon_.tools);
    systemd.set("x.service", {"enabled", "active"});
    daemon_.folders.dir.write("system/x.service", "[Service]");
    daemon_.folders.dir.write("autostart/y.desktop", "[Desktop Entry]\n");
    const std::string unit = daemon_.folders.units + "/x.service";
    const std::string entry = daemon_.folders.autostart + "/y.desktop";
    LineWaiter outcome([](std::string_view line) {
        return line.starts_with("moveLaunchAgentPlist") &&
               (line.find("y.desktop") != std::string_view::npos ||
                line.find("not run") != std::string_view::npos);
    });
    // The pause of the unit holds the turn through its slow systemctl calls...
    daemon_.tools.setDelay(300ms);
    auto first = client();
    ASSERT_TRUE(first.send(Request::moveStartupEntry(1, unit, unit + ".velmo-disabled")));
    while (daemon_.tools.calls().empty()) {
        std::this_thread::sleep_for(5ms);
    }
    // ...while another request waits for it, and its caller leaves.
    {
        auto second = client();
        ASSERT_TRUE(second.send(Request::moveStartupEntry(2, entry, entry + ".velmo-disabled")));
        std::this_thread::sleep_for(100ms);
    }
    const auto moved = first.receive();
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->result, (HelperReply{0, "Moved"}));
    EXPECT_EQ(outcome.waitFor(5s), "moveLaunchAgentPlist: not run, the caller has hung up");
    EXPECT_TRUE(std::filesystem::exists(entry));
    EXPECT_FALSE(std::filesystem::exists(entry + ".velmo-disabled"));
}

} // namespace
} // namespace velmo::helper
