/*
 * Tests the helper service against fake tools, a fake clock and a temporary folder tree. It checks
 * each operation's reply, that machine-wide work runs once per window, that purge and flush never
 * overlap, the pacing of moves, the shared time limit of a request, the reply size cap, and kill
 * against real child processes. The fixture builds service_ from folders_.config(), runner_ and
 * clock_. Tests needing a different config, or real time, build their own service with only the
 * runner. Log tests destroy the service before reading captured lines, so counts written at its
 * end are included.
 */
#include "helper/HelperService.h"
#include "tests/helper/FakeServiceClock.h"
#include "tests/helper/FakeSystemd.h"
#include "tests/helper/FakeToolRunner.h"
#include "tests/helper/ServiceFixture.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace velmo::helper {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using protocol::HelperReply;
using test::FakeToolRunner;

class HelperServiceTest : public ::testing::Test {
protected:
    // The flush tests show a tool counts as present only once both its executable under tools/ and
    // its runtime file under run/ exist. owner_all gives the execute bit.
    void makePresent(const std::string& tool, const std::string& runtime) {
        folders_.dir.write("tools/" + tool, "#!/bin/sh\n");
        fs::permissions(folders_.dir.file("tools/" + tool), fs::perms::owner_all);
        folders_.dir.write("run/" + runtime, "");
    }

    // Past every pacing window.
    void later() { clock_.advance(std::chrono::minutes(1)); }

    // Members are built in declaration order, and service_ takes the three above, so it must stay
    // last.
    test::ServiceFolders folders_;
    FakeToolRunner runner_;
    test::FakeServiceClock clock_;
    HelperService service_{folders_.config(), runner_, clock_};
};

TEST_F(HelperServiceTest, PingAndVersionRunNoTool) {
    EXPECT_EQ(service_.ping(), (HelperReply{0, "pong from com.qv.velmo.helper v1.2.3"}));
    EXPECT_EQ(service_.version(), (HelperReply{0, "1.2.3"}));
    EXPECT_TRUE(runner_.calls().empty());
}

// One sync with a 10 s limit, then "3" written straight into the drop-caches file; no tool does
// the drop.
TEST_F(HelperServiceTest, PurgeSyncsThenDropsCaches) {
    EXPECT_EQ(service_.purgeMemory(), (HelperReply{0, "sync ok\npurge: ok"}));
    EXPECT_EQ(runner_.calls(), (std::vector<FakeToolRunner::Call>{{"/fake/sync", {}}}));
    EXPECT_EQ(runner_.lastTimeout(), 10s);
    EXPECT_EQ(velmo::test::readAll(folders_.dropCaches), "3");
}

TEST_F(HelperServiceTest, PurgeReportsAFailedSyncAndStillDropsCaches) {
    // A sync failure shows only in the text, and the exit code stays 0 because the cache drop
    // still worked. later() is needed because a purge inside the window would repeat the first
    // reply.
    runner_.setResult("/fake/sync", {-2, "", "timed out after 10s; process killed"});
    EXPECT_EQ(service_.purgeMemory(),
              (HelperReply{0, "sync failed: timed out after 10s; process killed\npurge: ok"}));
    later();
    runner_.setResult("/fake/sync", {1, "", ""});
    EXPECT_EQ(service_.purgeMemory(), (HelperReply{0, "sync failed: exit 1\npurge: ok"}));
}

TEST_F(HelperServiceTest, PurgeReportsAFailedWriteWithItsErrno) {
    // The exit code is the errno of the failed write. The write neither creates a missing file nor
    // follows a symlink: ELOOP is returned, and the link target stays empty.
    fs::remove(folders_.dropCaches);
    EXPECT_EQ(service_.purgeMemory(),
              (HelperReply{ENOENT, "sync ok\npurge: No such file or directory"}));
    EXPECT_FALSE(fs::exists(folders_.dropCaches)); // never created
    later();
    folders_.dir.write("real", "");
    fs::create_symlink(folders_.dir.file("real"), folders_.dropCaches);
    EXPECT_EQ(service_.purgeMemory().exitCode, ELOOP);
    EXPECT_EQ(velmo::test::readAll(folders_.dir.file("real")), "");
}

TEST_F(HelperServiceTest, FlushesTheCachesThatArePresent) {
    EXPECT_EQ(service_.flushDNS(), (HelperReply{0, "No DNS cache to flush"}));
    EXPECT_TRUE(runner_.calls().empty());

    // Nothing present, nothing run. After makePresent, resolvectl is called with its flush
    // argument.
    later();
    makePresent("resolvectl", "resolve");
    EXPECT_EQ(service_.flushDNS(), (HelperReply{0, "DNS cache flushed"}));
    EXPECT_EQ(runner_.calls().back(),
              (FakeToolRunner::Call{folders_.dir.file("tools/resolvectl"), {"flush-caches"}}));

    // With both tools present, the text joins their outputs in order and the code is the first
    // nonzero exit, here 1.
    makePresent("nscd", "nscd.socket");
    runner_.setResult(folders_.dir.file("tools/resolvectl"), {1, "", "resolved says no"});
    runner_.setResult(folders_.dir.file("tools/nscd"), {0, "nscd ok", ""});
    later();
    EXPECT_EQ(service_.flushDNS(), (HelperReply{1, "resolved says no\nnscd ok"}));
    EXPECT_EQ(runner_.calls().back(),
              (FakeToolRunner::Call{folders_.dir.file("tools/nscd"), {"--invalidate=hosts"}}));

    // resolvectl now succeeds with no output, so the success text is given. nscd's exit 4 still
    // sets the code.
    runner_.setResult(folders_.dir.file("tools/resolvectl"), {0, "", ""});
    runner_.setResult(folders_.dir.file("tools/nscd"), {4, "", ""});
    later();
    EXPECT_EQ(service_.flushDNS(), (HelperReply{4, "DNS cache flushed"}));
}

TEST_F(HelperServiceTest, PurgeAndFlushNeverOverlap) {
    auto config = folders_.config();
    // Zero windows let every call run its tools. No clock is passed, so this service uses the real
    // clock.
    config.purgeInterval = config.dnsFlushInterval = std::chrono::milliseconds(0);
    HelperService service(config, runner_);
    makePresent("resolvectl", "resolve");
    std::atomic<int> running{0};
    std::atomic<int> most{0};
    runner_.onRun = [&](const FakeToolRunner::Call&) {
        // Counts tools running at the same moment, and holds each for 30 ms so any overlap would
        // surely be seen.
        const int now = ++running;
        int seen = most.load();
        // compare_exchange_weak reloads `seen` on failure. The loop ends once `most` is at least
        // `now`.
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        std::this_thread::sleep_for(30ms);
        --running;
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < 6; ++i) {
        threads.emplace_back([&service, i] {
            if (i % 2 == 0) {
                service.purgeMemory();
            } else {
                service.flushDNS();
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    // Three purges each run one sync and three flushes each run resolvectl, giving six calls,
    // never two at once.
    EXPECT_EQ(most.load(), 1);
    EXPECT_EQ(runner_.calls().size(), 6u);
}

TEST_F(HelperServiceTest, MachineWideWorkRunsOncePerWindowWhoeverAsks) {
    makePresent("resolvectl", "resolve");
    // The first purge then fails with ENOENT, showing a failing reply is repeated too.
    fs::remove(folders_.dropCaches); // a failed purge: its code is part of the answer repeated
    struct Case {
        const char* name;
        std::function<HelperReply()> call;
        std::chrono::milliseconds window;
        HelperReply first;
    };
    const Case cases[] = {
        {"purge",
         [this] { return service_.purgeMemory(); },
         10s,
         {ENOENT, "sync ok\npurge: No such file or directory"}},
        {"DNS flush", [this] { return service_.flushDNS(); }, 5s, {0, "DNS cache flushed"}},
    };
    // For each case: later() opens a fresh window, and the first call runs the tool. The 100 flood
    // calls and one more at window − 1 ms reuse that reply. The call exactly at the window's end
    // runs again. For purge: one run through 9.999 s, a second at 10 s.
    for (const auto& c : cases) {
        later();
        const auto before = runner_.calls().size();
        EXPECT_EQ(c.call(), c.first) << c.name;
        // A flood from several connections at once, all inside the window.
        std::vector<std::thread> flood;
        std::mutex mutex;
        std::vector<HelperReply> replies;
        for (int t = 0; t < 4; ++t) {
            flood.emplace_back([&] {
                for (int i = 0; i < 25; ++i) {
                    auto reply = c.call();
                    std::lock_guard lock(mutex);
                    replies.push_back(std::move(reply));
                }
            });
        }
        for (auto& t : flood) {
            t.join();
        }
        clock_.advance(c.window - 1ms);
        replies.push_back(c.call());
        EXPECT_EQ(runner_.calls().size(), before + 1) << c.name;
        for (const auto& reply : replies) {
            EXPECT_EQ(reply, c.first) << c.name;
        }
        clock_.advance(1ms);
        c.call();
        EXPECT_EQ(runner_.calls().size(), before + 2) << c.name << ": the next window runs again";
    }
}

TEST_F(HelperServiceTest, TwoMovesOfOneUnitAtOnceEndConsistent) {
    // The fake makes systemctl start and stop change the unit's state, so is-active reflects them.
    test::FakeSystemd systemd(runner_);
    systemd.set("x.service", {"enabled", "active"});
    folders_.dir.write("system/x.service", "[Service]");
    // The first stop waits (a little) for the other connection's move to catch up with it.
    std::mutex mutex;
    std::condition_variable changed;
    int stops = 0;
    // The first stop waits up to 300 ms for a second one. The expectations show it times out: only
    // one connection stops the unit, and the other finds the source gone.
    runner_.onRun = [&](const FakeToolRunner::Call& call) {
        if (call.arguments.at(0) != "stop") {
            return;
        }
        std::unique_lock lock(mutex);
        ++stops;
        changed.notify_all();
        changed.wait_for(lock, 300ms, [&] { return stops >= 2; });
    };
    const std::string unit = folders_.units + "/x.service";
    const std::string paused = unit + ".velmo-disabled";
    std::vector<HelperReply> replies(2);
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&, t] { replies[t] = service_.moveStartupEntry(unit, paused); });
    }
    for (auto& t : threads) {
        t.join();
    }
    // Sorting by text removes the threads' order: "Moved" sorts before "Source already gone".
    std::sort(replies.begin(), replies.end(),
              [](const HelperReply& a, const HelperReply& b) { return a.output < b.output; });
    EXPECT_EQ(replies, (std::vector<HelperReply>{{0, "Moved"}, {0, "Source already gone"}}));
    EXPECT_TRUE(fs::exists(paused));
    EXPECT_FALSE(fs::exists(unit));
    // Stopped once and never started again behind the pause's back.
    std::vector<std::string> stopsAndStarts;
    for (const auto& call : runner_.calls()) {
        const auto& verb = call.arguments.at(0);
        if (verb == "stop" || verb == "start") {
            stopsAndStarts.push_back(verb);
        }
    }
    EXPECT_EQ(stopsAndStarts, std::vector<std::string>{"stop"});
}

TEST_F(HelperServiceTest, MovesArePaced) {
    folders_.dir.write("autostart/x.desktop", "entry");
    const std::string entry = folders_.autostart + "/x.desktop";
    // Moves go back and forth between the two names, so each one finds its source.
    for (int i = 0; i < 10; ++i) {
        const auto reply = i % 2 == 0 ? service_.moveStartupEntry(entry, entry + ".velmo-removed")
                                      : service_.moveStartupEntry(entry + ".velmo-removed", entry);
        EXPECT_EQ(reply, (HelperReply{0, "Moved"}));
    }
    // Ten moves with no time passing: each after the first waited for its half-second slot.
    EXPECT_EQ(clock_.pauses(), std::vector<test::FakeServiceClock::Clock::duration>(9, 500ms));
    // The fake clock's pauses jump to their end, so the clock is already at the tenth slot.
    // Another 500 ms makes the next move due at once.
    clock_.advance(500ms);
    service_.moveStartupEntry(entry, entry + ".velmo-removed");
    EXPECT_EQ(clock_.pauses().size(), 9u) << "a move after its slot does not wait";
}

TEST_F(HelperServiceTest, MovesThatChangeNothingTakeNoTurn) {
    test::FakeSystemd systemd(runner_);
    folders_.dir.write("autostart/x.desktop", "entry");
    folders_.dir.write("system/idle.service", "[Service]");
    systemd.set("idle.service", {"disabled", "inactive"});
    fs::create_directories(folders_.autostart + "/dir.desktop");
    const std::string entry = folders_.autostart + "/x.desktop";
    // This real move takes the turn at the current time.
    EXPECT_EQ(service_.moveStartupEntry(entry, entry + ".velmo-disabled"),
              (HelperReply{0, "Moved"}));
    // The next turn is now due. If any move below took a turn, the final move would have to pause.
    clock_.advance(500ms);
    const std::string gone = folders_.autostart + "/gone.desktop";
    const std::string goneUnit = folders_.units + "/gone.service";
    const std::string idle = folders_.units + "/idle.service";
    const std::string dir = folders_.autostart + "/dir.desktop";
    const std::pair<std::string, std::string> moves[] = {
        // Paths that break the rules.
        {"/tmp/x.desktop", "/tmp/x.desktop.velmo-disabled"},
        {entry + "/../x.desktop", entry + ".velmo-disabled"},
        {entry + ".velmo-disabled", entry + ".old"},
        {folders_.autostart + "/x.txt", folders_.autostart + "/x.txt.velmo-disabled"},
        // Sources already gone, however often.
        {gone, gone + ".velmo-disabled"},
        {gone + ".velmo-disabled", gone},
        {goneUnit, goneUnit + ".velmo-removed"},
        {gone, gone + ".velmo-removed"},
        // Entries the move refuses once it has looked at them.
        {dir, dir + ".velmo-disabled"},
        {idle, idle + ".velmo-disabled"},
    };
    for (const auto& [from, to] : moves) {
        const auto reply = service_.moveStartupEntry(from, to);
        // Rules broken give -1, and missing sources give the gone reply. Neither may use up the
        // pacing turn.
        EXPECT_TRUE(reply.exitCode == -1 || reply == (HelperReply{0, "Source already gone"}))
            << from << ": " << reply.output;
    }
    // The next real move comes in its own turn, not behind what changed nothing.
    EXPECT_EQ(service_.moveStartupEntry(entry + ".velmo-disabled", entry),
              (HelperReply{0, "Moved"}));
    EXPECT_TRUE(clock_.pauses().empty());
}

TEST_F(HelperServiceTest, AStoppingServiceStartsNoMoveButStillAnswers) {
    folders_.dir.write("autostart/x.desktop", "entry");
    const std::string entry = folders_.autostart + "/x.desktop";
    const std::string gone = folders_.autostart + "/gone.desktop";
    // Once stopping, new moves are refused, but a source that is gone is still answered as such
    // without a move.
    service_.requestStop();
    EXPECT_EQ(service_.moveStartupEntry(entry, entry + ".velmo-disabled"),
              (HelperReply{-1, "Rejected: helper is stopping"}));
    EXPECT_TRUE(fs::exists(entry));
    EXPECT_EQ(service_.moveStartupEntry(gone, gone + ".velmo-disabled"),
              (HelperReply{0, "Source already gone"}));
}

TEST_F(HelperServiceTest, ToolsOfOneRequestShareItsTimeLimit) {
    auto config = folders_.config();
    // Each tool sleeps 400 ms, in real time because this service has the real clock, which is past
    // the 300 ms limit.
    config.requestTimeLimit = 300ms;
    HelperService service(config, runner_);
    makePresent("resolvectl", "resolve");
    makePresent("nscd", "nscd.socket");
    runner_.setDelay(400ms);
    const auto reply = service.flushDNS();
    // resolvectl got at most the 300 ms left, and used it all. nscd is then skipped, and its -2
    // reply is what is returned.
    EXPECT_EQ(runner_.calls().size(), 1u);
    EXPECT_LE(runner_.lastTimeout(), 300ms);
    EXPECT_EQ(reply, (HelperReply{-2, "not run: the request's time limit was reached"}));
}

TEST_F(HelperServiceTest, ReplyTextIsCappedAtAWholeCharacter) {
    makePresent("resolvectl", "resolve");
    makePresent("nscd", "nscd.socket");
    // Each tool at its own cap; an odd start puts the cut inside a two-byte character.
    std::string big = "a";
    // `big` has length 1 + 2 × 131072. One of its prefixes ends on a whole character only at an
    // odd length.
    for (int i = 0; i < 128 * 1024; ++i) {
        big += "\xC3\xA9";
    }
    runner_.setResult(folders_.dir.file("tools/resolvectl"), {0, big, big});
    runner_.setResult(folders_.dir.file("tools/nscd"), {0, big, big});
    // The reply comes from handle(), where the cap applies. These credentials are pid 1, uid 0,
    // gid 0.
    const auto reply = service_.handle(protocol::Request::flushDNS(1), {1, 0, 0});
    EXPECT_EQ(reply.exitCode, 0);
    // The whole cap would split a character, so the text stops one byte short. encodeReply then
    // shows it fits the reply frame.
    EXPECT_EQ(reply.output.size(), kMaxReplyText - 1);
    EXPECT_EQ(reply.output, big.substr(0, kMaxReplyText - 1));
    EXPECT_TRUE(protocol::encodeReply({protocol::Operation::flushDNS, 1, reply}));
}

TEST_F(HelperServiceTest, BackgroundTaskDumpIsUnsupported) {
    EXPECT_EQ(service_.dumpBackgroundTasks(), (HelperReply{-1, "Rejected: unsupported operation"}));
}

// Kill, against real processes.
class KillTest : public HelperServiceTest {
protected:
    // Credentials with pid 4000, and `uid` as both uid and gid.
    static PeerCredentials caller(uid_t uid) { return {4000, uid, uid}; }
    pid_t spawnSleeper() {
        pid_t pid = -1;
        char arg0[] = "sleep";
        char arg1[] = "30";
        char* argv[] = {arg0, arg1, nullptr};
        EXPECT_EQ(::posix_spawn(&pid, "/bin/sleep", nullptr, nullptr, argv, environ), 0);
        children_.push_back(pid);
        return pid;
    }
    // A sleeper running as `uid`; needs root.
    pid_t spawnSleeperAs(uid_t uid) {
        // The child sets its group ids before its user ids, since once it has given up root it can
        // no longer change them. Exit codes 99 and 98 tell a failed switch from a failed exec.
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (::setresgid(uid, uid, uid) != 0 || ::setresuid(uid, uid, uid) != 0) {
                ::_exit(99);
            }
            ::execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
            ::_exit(98);
        }
        children_.push_back(pid);
        std::this_thread::sleep_for(100ms); // let it take its uid
        return pid;
    }
    // The signal that ended the child, 0 if it is still running after a moment.
    int endingSignal(pid_t pid) {
        for (int i = 0; i < 100; ++i) {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                return WIFSIGNALED(status) ? WTERMSIG(status) : -1;
            }
            std::this_thread::sleep_for(10ms);
        }
        return 0;
    }
    // Every spawned child is killed, so none outlives the test.
    void TearDown() override {
        for (pid_t pid : children_) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, WNOHANG);
        }
    }

    std::vector<pid_t> children_;
};

TEST_F(KillTest, RejectsUnsafeTargetsAndSignals) {
    const pid_t child = spawnSleeper();
    struct Case {
        pid_t pid;
        int signal;
        HelperReply reply;
    };
    // pids below 2, the service's own pid, and signals outside the allowed set are all refused
    // before any signal is sent.
    const Case cases[] = {
        {1, 15, {-1, "Rejected: unsafe pid 1"}},
        {0, 15, {-1, "Rejected: unsafe pid 0"}},
        {-5, 9, {-1, "Rejected: unsafe pid -5"}},
        {::getpid(), 15, {-1, "Rejected: cannot kill self"}},
        {child, SIGSEGV, {-1, "Rejected: signal not allowed"}},
        {child, SIGUSR1, {-1, "Rejected: signal not allowed"}},
        {child, -1, {-1, "Rejected: signal not allowed"}},
        {child, 4096, {-1, "Rejected: signal not allowed"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(service_.kill(c.pid, c.signal, caller(0)), c.reply) << c.pid << " " << c.signal;
    }
    // None of the rejected requests reached the child.
    EXPECT_EQ(endingSignal(child), 0);
}

TEST_F(KillTest, SignalZeroSendsTerm) {
    const pid_t child = spawnSleeper();
    // Signal 0 is sent as SIGTERM, not as an existence probe.
    EXPECT_EQ(service_.kill(child, 0, caller(0)),
              (HelperReply{0, "Sent signal 15 to pid " + std::to_string(child)}));
    EXPECT_EQ(endingSignal(child), SIGTERM);
}

TEST_F(KillTest, GonePidGivesEsrch) {
    // Killed and reaped, so its pid no longer names a process.
    const pid_t child = spawnSleeper();
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // The errno of the failed kill() becomes the exit code.
    EXPECT_EQ(service_.kill(child, SIGTERM, caller(0)),
              (HelperReply{ESRCH, "kill failed: No such process"}));
}

TEST_F(KillTest, OneMembersLoopOfSignalsIsLoggedWithinTheirOwnBudgetAndHidesNoOneElses) {
    test::FakeSystemd systemd(runner_);
    systemd.set("x.service", {"enabled", "active"});
    folders_.dir.write("system/x.service", "[Service]");
    const std::string unit = folders_.units + "/x.service";
    const pid_t child = spawnSleeper();
    // One member sends SIGCONT to a process of their own in a loop, at the pace a real daemon
    // answers it (13,170 signals in 5 s); another pauses a unit half-way through.
    const PeerCredentials looping{4000, ::getuid(), ::getgid()};
    const PeerCredentials other{4001, ::getuid() + 1, ::getgid()};
    auto service = std::make_unique<HelperService>(folders_.config(), runner_, clock_);
    velmo::test::LogCapture captured;
    constexpr int kSignals = 13'170;
    // Each signal advances the clock by about 380 µs, 5 s divided by 13,170, so the signals span
    // the 2-second windows starting at 0, 2 and 4 s.
    const auto step =
        std::chrono::duration_cast<test::FakeServiceClock::Clock::duration>(5s) / kSignals;
    for (int i = 0; i < kSignals; ++i) {
        clock_.advance(step);
        ASSERT_EQ(service->handle(protocol::Request::kill(1, child, SIGCONT), looping).exitCode, 0);
        // Halfway through, a different uid pauses the unit. Its lines must appear even though the
        // looping uid is being held back.
        if (i == kSignals / 2) {
            const auto request =
                protocol::Request::moveStartupEntry(2, unit, unit + ".velmo-disabled");
            EXPECT_EQ(service->handle(request, other), (HelperReply{0, "Moved"}));
        }
    }
    // The service is destroyed before capture stops, so the last window's count line is written
    // and caught.
    service.reset(); // as the daemon ends
    captured.stop();

    const std::string sent = "killPID: sent 18 to pid " + std::to_string(child) + " (by uid " +
                             std::to_string(looping.uid) + " pid 4000)";
    const std::string countOf = "suppressed ";
    const std::string whose = " change lines of uid " + std::to_string(looping.uid);
    std::size_t logged = 0;
    std::size_t counts = 0;
    std::size_t unlogged = 0;
    for (const auto& line : captured.lines) {
        if (line == sent) {
            ++logged;
        } else if (line.starts_with(countOf) && line.ends_with(whose)) {
            ++counts;
            unlogged += std::stoul(line.substr(countOf.size()));
        }
    }
    // 100 lines in each 2-second window, and one line per window counting the rest: every signal
    // is either logged or counted.
    EXPECT_EQ(logged, 300u);
    EXPECT_EQ(counts, 3u);
    EXPECT_EQ(logged + unlogged, static_cast<std::size_t>(kSignals));
    // Bounds the whole log at about 300 signal lines plus the counts and the move's few lines.
    EXPECT_LE(captured.lines.size(), 320u);
    const std::string by = " (by uid " + std::to_string(other.uid) + " pid 4001)";
    EXPECT_TRUE(
        captured.contains("moveLaunchAgentPlist ok: x.service -> x.service.velmo-disabled in " +
                          folders_.units + by));
    EXPECT_TRUE(captured.contains("unit state: x.service.velmo-disabled recorded as running" + by));
}

// Only what a member can repeat at will counts against its budget of change lines: once a loop
// of signals has spent it, the same member's pause and Enable of a unit are still logged in full.
TEST_F(KillTest, ALoopOfSignalsHidesNoneOfTheSameMembersChangesToUnits) {
    test::FakeSystemd systemd(runner_);
    systemd.set("x.service", {"enabled", "active"});
    folders_.dir.write("system/x.service", "[Service]");
    const std::string unit = folders_.units + "/x.service";
    const std::string paused = unit + ".velmo-disabled";
    const pid_t child = spawnSleeper();
    const PeerCredentials member{4000, ::getuid(), ::getgid()};
    auto service = std::make_unique<HelperService>(folders_.config(), runner_, clock_);
    velmo::test::LogCapture captured;
    // There is no clock advance, so all 110 signals fall in one window: 100 are logged and 10 are
    // counted.
    for (int i = 0; i < 110; ++i) {
        ASSERT_EQ(service->handle(protocol::Request::kill(1, child, SIGCONT), member).exitCode, 0);
    }
    // These are the same member's pause and re-enable, made after the budget is spent. Every line
    // below must still appear with that member's uid.
    EXPECT_EQ(service->handle(protocol::Request::moveStartupEntry(2, unit, paused), member),
              (HelperReply{0, "Moved"}));
    EXPECT_EQ(service->handle(protocol::Request::moveStartupEntry(3, paused, unit), member),
              (HelperReply{0, "Moved"}));
    service.reset();
    captured.stop();

    const std::string by = " (by uid " + std::to_string(member.uid) + " pid 4000)";
    const std::string lines[] = {
        "unit state: x.service.velmo-disabled recorded as running",
        "moveLaunchAgentPlist: systemctl stop --no-block -- x.service exit=0",
        "moveLaunchAgentPlist: systemctl daemon-reload exit=0",
        "moveLaunchAgentPlist ok: x.service -> x.service.velmo-disabled in " + folders_.units,
        "unit state: x.service.velmo-disabled recorded as running, being enabled",
        "moveLaunchAgentPlist: systemctl start --no-block -- x.service exit=0",
        "unit state: the record of x.service.velmo-disabled dropped",
        "moveLaunchAgentPlist ok: x.service.velmo-disabled -> x.service in " + folders_.units,
    };
    for (const auto& line : lines) {
        EXPECT_TRUE(captured.contains(line + by)) << line;
    }
    // The signals past the budget are counted, not lost.
    EXPECT_TRUE(
        captured.contains("suppressed 10 change lines of uid " + std::to_string(member.uid)));
}

TEST_F(KillTest, NonRootCallerMayOnlySignalItsOwnProcesses) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to run processes as other users";
    }
    const pid_t roots = spawnSleeper();
    const pid_t others = spawnSleeperAs(4243);
    // 4242 is the calling uid here; 4243 stands for another user.
    const pid_t own = spawnSleeperAs(4242);
    const HelperReply denied{EPERM, "kill failed: Operation not permitted"};
    // A non-root caller is refused with EPERM for root's processes and other users' processes
    // alike.
    EXPECT_EQ(service_.kill(roots, SIGKILL, caller(4242)), denied);
    EXPECT_EQ(service_.kill(others, SIGKILL, caller(4242)), denied);
    EXPECT_EQ(service_.kill(own, SIGKILL, caller(4242)),
              (HelperReply{0, "Sent signal 9 to pid " + std::to_string(own)}));
    EXPECT_EQ(endingSignal(own), SIGKILL);
    // Only the caller's own process was killed; both others are still running.
    EXPECT_EQ(endingSignal(roots), 0);
    EXPECT_EQ(endingSignal(others), 0);
}

} // namespace
} // namespace velmo::helper
