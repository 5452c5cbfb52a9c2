#include "helperclient/HelperManager.h"
#include "platform/fake/FakeHelperConnector.h"
#include "platform/fake/FakeProcessRunner.h"
#include "platform/fake/FakeServiceRegistry.h"
#include "runtime/Log.h"
#include "runtime/ManualScheduler.h"
#include "tests/support/TaskCapture.h"

#include "tests/support/LogCapture.h"

#include <algorithm>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using velmo::helperclient::answeredByHelper;
using velmo::helperclient::HelperManager;
using velmo::protocol::HelperReply;
using velmo::protocol::Operation;
using velmo::runtime::Log;
using velmo::runtime::Task;
using velmo::test::capture;
using velmo::test::markDone;

namespace {

class HelperCalls : public ::testing::Test {
protected:
    bool logged(const std::string& line) const { return logCapture.contains(line); }

    velmo::test::LogCapture logCapture;
    std::vector<std::string>& logs = logCapture.lines;
    velmo::runtime::ManualScheduler sched;
    velmo::platform::FakeHelperConnector connector{sched};
    velmo::platform::FakeServiceRegistry registry;
    velmo::platform::FakeProcessRunner runner{sched};
    HelperManager manager{sched, connector, registry, runner, {}};
};

} // namespace

TEST_F(HelperCalls, AReplyBeforeTheTimeOutWinsAndTheTimeOutDoesNothing) {
    std::optional<HelperReply> result;
    capture(manager.flushDNS(), &result);
    ASSERT_EQ(connector.sent.size(), 1u);
    sched.advance(4900ms);
    connector.reply(connector.sent[0], {0, "flushed"});
    EXPECT_FALSE(result.has_value()) << "the caller goes on in a later pass, not inside the reply";
    sched.runPending();
    EXPECT_EQ(result, (HelperReply{0, "flushed"}));
    sched.advance(1s);
    EXPECT_EQ(result, (HelperReply{0, "flushed"}));
    EXPECT_TRUE(logged("flushDNS reply: exit=0 output=flushed"));
}

TEST_F(HelperCalls, EachCallTimesOutWithItsOwnLimitAndTextAndALateReplyIsDropped) {
    struct Case {
        std::function<Task<HelperReply>()> start;
        std::chrono::milliseconds limit;
        HelperReply timedOut;
        std::string line;
    };
    const Case cases[] = {
        {[&] { return manager.flushDNS(); },
         5s,
         {-1, "Helper flushDNS timed out"},
         "flushDNS: XPC reply timed out after 5s"},
        {[&] { return manager.purgeMemory(); },
         20s,
         {-1, "Helper purgeMemory timed out"},
         "purgeMemory: XPC reply timed out after 20s"},
        {[&] { return manager.moveLaunchAgentPlist("/etc/xdg/autostart/a.desktop", "/x"); },
         4s,
         {-1, "Helper moveLaunchAgentPlist timed out"},
         "moveLaunchAgentPlist: XPC reply timed out after 4s"},
        {[&] { return manager.killPID(4321, 15); },
         10s,
         {-1, "Helper killPID timed out"},
         "killPID: XPC reply timed out after 10s (pid=4321)"},
    };
    for (const auto& c : cases) {
        std::optional<HelperReply> result;
        capture(c.start(), &result);
        const auto request = connector.sent.back();
        sched.advance(c.limit - 1ms);
        EXPECT_FALSE(result.has_value()) << c.line;
        sched.advance(1ms);
        // A reply at the very instant of the time-out comes after it on the loop: too late.
        connector.reply(request, {0, "at the limit"});
        EXPECT_EQ(result, c.timedOut);
        EXPECT_TRUE(logged(c.line)) << c.line;
        EXPECT_FALSE(answeredByHelper(*result, c.line.substr(0, c.line.find(':')))) << c.line;
        connector.reply(request, {0, "late"});
        EXPECT_EQ(result, c.timedOut);
    }
}

// A move the app gave up on is reported not made, so the helper must not make it later: its
// connection closes, which the daemon reads as the caller gone. Other calls given up on keep it.
TEST_F(HelperCalls, AMoveGivenUpOnClosesItsConnectionAndNothingElseDoes) {
    std::optional<HelperReply> flush;
    capture(manager.flushDNS(), &flush);
    sched.advance(5s);
    EXPECT_EQ(flush, (HelperReply{-1, "Helper flushDNS timed out"}));
    EXPECT_EQ(connector.closes, 0);
    EXPECT_TRUE(manager.hasCachedConnection());

    std::optional<HelperReply> move;
    std::optional<HelperReply> purge;
    capture(manager.moveLaunchAgentPlist("/etc/xdg/autostart/a.desktop",
                                         "/etc/xdg/autostart/a.desktop.velmo-disabled"),
            &move);
    capture(manager.purgeMemory(), &purge);
    sched.advance(4s);
    EXPECT_EQ(move, (HelperReply{-1, "Helper moveLaunchAgentPlist timed out"}));
    EXPECT_EQ(connector.closes, 1);
    EXPECT_FALSE(manager.hasCachedConnection());
    // The purge sent on the same connection can no longer be answered.
    sched.runPending();
    EXPECT_EQ(purge, (HelperReply{-1, "Helper purgeMemory not answered: connection closed"}));

    // The next call opens a connection of its own.
    std::optional<HelperReply> again;
    capture(manager.flushDNS(), &again);
    EXPECT_EQ(connector.connects, 2);
    connector.reply(connector.sent.back(), {0, "flushed"});
    sched.runPending();
    EXPECT_EQ(again, (HelperReply{0, "flushed"}));
}

TEST_F(HelperCalls, ManyCallsOnOneConnectionAreMatchedById) {
    std::optional<HelperReply> purge;
    std::optional<HelperReply> flush;
    std::optional<bool> ping;
    std::optional<std::string> version;
    capture(manager.purgeMemory(), &purge);
    capture(manager.flushDNS(), &flush);
    capture(manager.pingWithTimeout(2), &ping);
    capture(manager.versionWithTimeout(2), &version);
    ASSERT_EQ(connector.sent.size(), 4u);
    EXPECT_EQ(connector.connects, 1);
    connector.reply(connector.sent[3], {0, "1.2.3"});
    connector.reply(connector.sent[1], {0, "flushed"});
    connector.reply(connector.sent[0], {0, "sync ok\npurge: ok"});
    // A reply with an id nobody waits for, and one whose operation does not match, change nothing.
    connector.reply(velmo::protocol::Request::ping(999), {0, "stray"});
    auto mismatched = connector.sent[2];
    mismatched.operation = Operation::version;
    connector.reply(mismatched, {0, "1.2.3"});
    sched.runPending();
    EXPECT_EQ(purge, (HelperReply{0, "sync ok\npurge: ok"}));
    EXPECT_EQ(flush, (HelperReply{0, "flushed"}));
    EXPECT_EQ(version, "1.2.3");
    EXPECT_FALSE(ping.has_value());
    sched.advance(2s);
    EXPECT_EQ(ping, false);
}

TEST_F(HelperCalls, NoConnectionAnswersAtOnceWithTheNoConnectionResults) {
    connector.failWith = "cannot connect to /run/velmo/helper.sock: No such file or directory";
    std::optional<bool> ping;
    std::optional<std::string> version;
    std::optional<HelperReply> purge;
    std::optional<HelperReply> kill;
    capture(manager.pingWithTimeout(2), &ping);
    capture(manager.versionWithTimeout(2), &version);
    capture(manager.purgeMemory(), &purge);
    capture(manager.killPID(10, 15), &kill);
    EXPECT_EQ(ping, false);
    EXPECT_EQ(version, "unknown");
    EXPECT_EQ(purge, (HelperReply{-1, "No helper connection"}));
    EXPECT_EQ(kill, (HelperReply{-1, "No helper connection"}));
    EXPECT_TRUE(logged("purgeMemory: no helper proxy available"));
    // The screen names the helper's connection; the log keeps its own words.
    EXPECT_EQ(manager.lastError.get(), "Helper connection error: " + *connector.failWith);
    EXPECT_TRUE(logged("XPC proxy error: " + *connector.failWith));
    EXPECT_FALSE(manager.hasCachedConnection());
}

// Only a reply the client made up by itself reads as unanswered; any reply of the daemon's,
// a refusal among them, is its answer.
TEST(HelperReplies, OnlyTheClientsOwnFailuresReadAsUnanswered) {
    const std::pair<HelperReply, bool> cases[] = {
        {{0, "Moved"}, true},
        {{-1, "Move failed: systemd did not stop the unit"}, true},
        {{-1, "Rejected: path outside allowed folders"}, true},
        {{-1, "No helper connection"}, false},
        {{-1, "Helper moveLaunchAgentPlist timed out"}, false},
        {{-1, "Helper moveLaunchAgentPlist not answered: connection closed"}, false},
    };
    for (const auto& [reply, answered] : cases) {
        EXPECT_EQ(answeredByHelper(reply, "moveLaunchAgentPlist"), answered) << reply.output;
    }
}

// A connection that closes or breaks can answer nothing more: every call sent on it ends at once,
// as not answered, long before its time-out; no time passes here at all.
TEST_F(HelperCalls, AClosedConnectionEndsEveryCallSentOnItAtOnce) {
    for (const bool invalidated : {false, true}) {
        SCOPED_TRACE(invalidated ? "invalidated" : "interrupted");
        logs.clear();
        std::optional<HelperReply> purge;
        std::optional<HelperReply> kill;
        std::optional<HelperReply> move;
        std::optional<bool> ping;
        std::optional<std::string> version;
        capture(manager.purgeMemory(), &purge);
        capture(manager.killPID(4321, 15), &kill);
        capture(manager.moveLaunchAgentPlist("/etc/xdg/autostart/a.desktop", "/x"), &move);
        capture(manager.pingWithTimeout(2), &ping);
        capture(manager.versionWithTimeout(2), &version);
        invalidated ? connector.invalidate() : connector.interrupt();
        sched.runPending();
        EXPECT_EQ(purge, (HelperReply{-1, "Helper purgeMemory not answered: connection closed"}));
        EXPECT_EQ(kill, (HelperReply{-1, "Helper killPID not answered: connection closed"}));
        EXPECT_EQ(move,
                  (HelperReply{-1, "Helper moveLaunchAgentPlist not answered: connection closed"}));
        // Not the helper's answer: a move that met a closing connection is no refusal.
        EXPECT_FALSE(answeredByHelper(*move, "moveLaunchAgentPlist"));
        EXPECT_FALSE(answeredByHelper(*kill, "killPID"));
        EXPECT_EQ(ping, false);
        EXPECT_EQ(version, "unknown");
        EXPECT_TRUE(logged("purgeMemory: XPC connection closed before the reply"));
        EXPECT_FALSE(manager.hasCachedConnection());
        EXPECT_EQ(sched.pendingCount(), 0u) << "no time-out is left to wait for";
        // Nothing late changes an ended call.
        for (const auto& request : connector.sent) {
            connector.reply(request, {0, "late"});
        }
        sched.runPending();
        EXPECT_EQ(ping, false);
    }
    EXPECT_TRUE(logged("XPC connection invalidated"));
}

TEST_F(HelperCalls, AfterAClosedConnectionTheNextCallsOpenOneNewConnection) {
    std::optional<bool> ping;
    capture(manager.pingWithTimeout(2), &ping);
    connector.interrupt();
    sched.runPending();
    EXPECT_FALSE(manager.hasCachedConnection());
    EXPECT_TRUE(logged("XPC connection interrupted"));
    EXPECT_FALSE(manager.lastError.get().has_value()); // interruption leaves it alone

    logs.clear();
    std::optional<bool> first;
    std::optional<bool> second;
    capture(manager.pingWithTimeout(2), &first);
    capture(manager.pingWithTimeout(2), &second);
    EXPECT_EQ(connector.connects, 2);
    ASSERT_EQ(logs.size(), 2u);
    EXPECT_EQ(
        logs[0].rfind("Opening new XPC connection to com.qv.velmo.helper (service status: ", 0),
        0u);
    EXPECT_EQ(logs[1], "Reusing existing XPC connection to helper");
    sched.advance(2s);
    EXPECT_EQ(second, false);
}

// The registry's status is a D-Bus round trip that may block the main thread for a second or
// more: a log line must make do with the last known status.
TEST_F(HelperCalls, OpeningAConnectionLogsTheLastKnownStatusWithoutAskingTheRegistry) {
    registry.rawStatus = velmo::platform::ServiceRegistry::kEnabled;
    manager.refreshStatus();
    registry.rawStatus = velmo::platform::ServiceRegistry::kRequiresApproval;
    registry.calls.clear();

    std::optional<bool> ping;
    capture(manager.pingWithTimeout(2), &ping);
    connector.interrupt();
    sched.runPending();
    capture(manager.pingWithTimeout(2), &ping);
    EXPECT_EQ(connector.connects, 2);
    EXPECT_EQ(std::count(registry.calls.begin(), registry.calls.end(), "status"), 0);
    EXPECT_TRUE(
        logged("Opening new XPC connection to com.qv.velmo.helper (service status: Enabled)"));
    sched.advance(2s);
}

TEST_F(HelperCalls, AnInvalidatedConnectionSetsTheErrorText) {
    std::optional<bool> ping;
    capture(manager.pingWithTimeout(2), &ping);
    connector.invalidate();
    sched.runPending();
    EXPECT_EQ(manager.lastError.get(), "Helper connection invalidated.");
    EXPECT_FALSE(manager.hasCachedConnection());
    EXPECT_EQ(ping, false);
}

TEST_F(HelperCalls, EveryClosedConnectionIsCountedOnceAndNoConnectionIsNoDrop) {
    EXPECT_EQ(manager.droppedConnectionCount(), 0u);
    std::optional<HelperReply> purge;
    capture(manager.purgeMemory(), &purge);
    connector.interrupt();
    sched.runPending();
    EXPECT_EQ(manager.droppedConnectionCount(), 1u);
    // The next call opens a new connection, which the daemon then breaks.
    std::optional<bool> ping;
    capture(manager.pingWithTimeout(2), &ping);
    connector.invalidate();
    sched.runPending();
    EXPECT_EQ(manager.droppedConnectionCount(), 2u);
    // A second report about a connection already gone is no new drop, and a connection that
    // could not be opened was never there to drop.
    connector.interrupt();
    connector.failWith = "refused";
    std::optional<HelperReply> flush;
    capture(manager.flushDNS(), &flush);
    sched.runPending();
    EXPECT_EQ(flush, (HelperReply{-1, "No helper connection"}));
    EXPECT_EQ(manager.droppedConnectionCount(), 2u);
}

TEST_F(HelperCalls, AnArgumentThatCannotBeSentIsRejectedAtOnce) {
    std::optional<HelperReply> move;
    capture(manager.moveLaunchAgentPlist(std::string("/etc/xdg/autostart/a\0.desktop", 29), "/x"),
            &move);
    EXPECT_EQ(move, (HelperReply{-1, "Rejected: invalid argument"}));
    EXPECT_TRUE(connector.sent.empty());
    EXPECT_EQ(sched.pendingCount(), 1u) << "no time-out; only the connection's idle retirement";
}

TEST_F(HelperCalls, DestroyingTheManagerEndsEveryPendingCallWithoutTouchingIt) {
    auto m = std::make_unique<HelperManager>(sched, connector, registry, runner,
                                             velmo::helperclient::HelperManagerOptions{});
    std::optional<HelperReply> purge;
    capture(m->purgeMemory(), &purge);
    m.reset();
    sched.runPending();
    EXPECT_EQ(purge, (HelperReply{-1, "Helper purgeMemory timed out"}));
    EXPECT_EQ(sched.pendingCount(), 0u);
}

// A send that finds the connection gone did not leave whole, so the daemon cannot have acted on
// it: the call goes once more on a new connection, whatever it asks, while the calls already sent
// on the broken connection end at once.
TEST_F(HelperCalls, ARequestThatFindsItsConnectionGoneGoesOnceMoreOnANewOne) {
    std::optional<bool> ping;
    capture(manager.pingWithTimeout(5), &ping);
    connector.breakSends = 1;
    std::optional<HelperReply> move;
    capture(manager.moveLaunchAgentPlist("/etc/xdg/autostart/a.desktop", "/x"), &move);
    EXPECT_EQ(connector.connects, 2);
    ASSERT_EQ(connector.sent.size(), 2u);
    EXPECT_EQ(connector.sent[1].operation, Operation::moveStartupEntry);
    EXPECT_EQ(manager.droppedConnectionCount(), 1u);
    sched.runPending();
    EXPECT_EQ(ping, false) << "sent on the broken connection: not answered";
    EXPECT_TRUE(manager.hasCachedConnection()) << "the late report is about the old one";
    connector.reply(connector.sent[1], {0, "moved"});
    sched.runPending();
    EXPECT_EQ(move, (HelperReply{0, "moved"}));

    // A second connection gone as well: the call ends at once, never delivered.
    connector.breakSends = 2;
    std::optional<HelperReply> kill;
    capture(manager.killPID(4321, 15), &kill);
    EXPECT_EQ(kill, (HelperReply{-1, "No helper connection"}));
    EXPECT_EQ(connector.connects, 3);
    EXPECT_EQ(connector.sent.size(), 2u);
    EXPECT_TRUE(logged("killPID: XPC connection broken before the request left"));
}

// Callers that come while a connect waits share it, and nothing is sent before it is there.
TEST_F(HelperCalls, CallsDuringAConnectShareIt) {
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "the connect fails" : "the connect succeeds");
        connector.holdConnects = true;
        connector.failWith = fails ? std::optional<std::string>("refused") : std::nullopt;
        const int connectsBefore = connector.connects;
        connector.sent.clear();
        std::optional<HelperReply> flush;
        std::optional<HelperReply> purge;
        capture(manager.flushDNS(), &flush);
        capture(manager.purgeMemory(), &purge);
        sched.runPending();
        EXPECT_EQ(connector.connects, connectsBefore + 1);
        EXPECT_TRUE(connector.sent.empty());
        connector.releaseConnects();
        sched.runPending();
        if (fails) {
            EXPECT_EQ(flush, (HelperReply{-1, "No helper connection"}));
            EXPECT_EQ(purge, (HelperReply{-1, "No helper connection"}));
            EXPECT_EQ(manager.lastError.get(), "Helper connection error: refused");
        } else {
            ASSERT_EQ(connector.sent.size(), 2u);
            connector.reply(connector.sent[0], {0, "flushed"});
            connector.reply(connector.sent[1], {0, "purged"});
            sched.runPending();
            EXPECT_EQ(flush, (HelperReply{0, "flushed"}));
            EXPECT_EQ(purge, (HelperReply{0, "purged"}));
            connector.interrupt();
            sched.runPending();
        }
    }
}

// The client lets a connection go before the daemon's idle limit would close it under a request:
// after the last call ended (answered or timed out) or since it opened, and never while a call
// is under way.
TEST_F(HelperCalls, AConnectionIdleForTheRetirementTimeIsClosedAndTheNextCallOpensAnother) {
    static_assert(HelperManager::kIdleRetirement < velmo::protocol::kIdleConnectionLimit);
    const auto retirement = HelperManager::kIdleRetirement;
    std::optional<bool> ping;
    capture(manager.pingWithTimeout(2.0 * static_cast<double>(retirement.count())), &ping);
    sched.advance(retirement + 1s);
    EXPECT_TRUE(manager.hasCachedConnection()) << "a call is under way";
    connector.reply(connector.sent[0], {0, "pong"});
    sched.runPending();
    EXPECT_EQ(ping, true);
    sched.advance(retirement - 1ms);
    EXPECT_TRUE(manager.hasCachedConnection());
    sched.advance(1ms);
    EXPECT_FALSE(manager.hasCachedConnection());
    EXPECT_TRUE(logged("Retiring idle XPC connection to helper"));
    EXPECT_EQ(manager.droppedConnectionCount(), 0u) << "the client's own choice";

    // A new connection, whose idle time counts from its opening and then from a time-out.
    capture(manager.pingWithTimeout(2), &ping);
    EXPECT_EQ(connector.connects, 2);
    sched.advance(2s);
    EXPECT_EQ(ping, false);
    sched.advance(retirement - 1ms);
    EXPECT_TRUE(manager.hasCachedConnection());
    sched.advance(1ms);
    EXPECT_FALSE(manager.hasCachedConnection());
    capture(manager.pingWithTimeout(2), &ping);
    EXPECT_EQ(connector.connects, 3);
    sched.advance(2s);
}

// Nor does a busy connection reach the daemon's lifetime limit: once it is nearly that old, the
// next call that finds no other under way opens a new one.
TEST_F(HelperCalls, AConnectionNearItsLifetimeIsReplacedBetweenCalls) {
    static_assert(HelperManager::kAgeRetirement < velmo::protocol::kConnectionLifetime);
    connector.autoReply = [](const velmo::protocol::Request&)
        -> std::optional<std::pair<velmo::runtime::Duration, HelperReply>> {
        return std::pair{velmo::runtime::Duration(10ms), HelperReply{0, "pong"}};
    };
    std::optional<bool> ping;
    const auto start = sched.now();
    while (sched.now() - start + 30s < HelperManager::kAgeRetirement) {
        capture(manager.pingWithTimeout(2), &ping);
        sched.advance(30s);
        EXPECT_EQ(ping, true);
    }
    // One under way keeps the old connection for the next, past the age.
    connector.autoReply = nullptr;
    std::optional<bool> held;
    capture(manager.pingWithTimeout(60), &held);
    sched.advance(30s);
    ASSERT_GE(sched.now() - start, HelperManager::kAgeRetirement);
    capture(manager.pingWithTimeout(2), &ping);
    EXPECT_EQ(connector.connects, 1);
    sched.advance(30s);
    EXPECT_EQ(held, false);
    capture(manager.pingWithTimeout(2), &ping);
    EXPECT_EQ(connector.connects, 2);
    EXPECT_TRUE(logged("Retiring XPC connection to helper: lifetime nearly over"));
    sched.advance(2s);
}
