/*
 * Tests PolishRoutine's plans by writing every step into one shared trace. TracedProbe records
 * each audio question, the connector records each request, the observer records its before-calls,
 * flushed and purged callbacks, and the refresh callback records too. The flush replies after 100
 * ms with exit 0 and the purge after 200 ms with exit 13. The trace therefore shows whether the
 * purge was sent before the flush answered, and which exit code reached the observer.
 */
#include "shell/PolishRoutine.h"

#include "helperclient/HelperManager.h"
#include "platform/AudioProbe.h"
#include "platform/fake/FakeHelperConnector.h"
#include "platform/fake/FakeProcessRunner.h"
#include "platform/fake/FakeServiceRegistry.h"
#include "runtime/ManualScheduler.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TaskCapture.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <memory>

using namespace std::chrono_literals;
using velmo::protocol::HelperReply;
using velmo::protocol::Operation;
using velmo::shell::PolishRoutine;
using Trace = std::vector<std::string>;

namespace {

// Writes each question into the trace it shares with the daemon and the observer.
class TracedProbe final : public velmo::platform::AudioProbe {
public:
    explicit TracedProbe(Trace& trace) : trace_(trace) {}
    velmo::runtime::Task<bool> isDefaultOutputRunning() override { co_return false; }
    velmo::runtime::Task<velmo::platform::AudioProbeResult>
    isAudioPlaying(double sample, float threshold) override {
        // The arguments are recorded exactly as the routine passes them, so "listen 0.15 0.02"
        // pins both values.
        trace_.push_back(fmt::format("listen {} {}", sample, threshold));
        co_return velmo::platform::AudioProbeResult{playing,
                                                    velmo::platform::AudioProbeReason::peakAbove};
    }
    bool playing = false;

private:
    Trace& trace_;
};

struct Routine : ::testing::Test {
    Routine() {
        // The flush answers after 100 ms, the purge after 200 ms: the trace shows whether the
        // purge went out before the flush had answered.
        connector.autoReply = [this](const velmo::protocol::Request& r)
            -> std::optional<std::pair<velmo::runtime::Duration, HelperReply>> {
            const bool flush = r.operation == Operation::flushDNS;
            trace.push_back(flush ? "send flush" : "send purge");
            return std::pair{velmo::runtime::Duration(flush ? 100ms : 200ms),
                             HelperReply{flush ? 0 : 13, "done"}};
        };
    }

    // With goOn false, the before-calls callback tells the routine to stop before any request.
    PolishRoutine::Observer observer(bool goOn = true) {
        return {[this, goOn](bool audio) {
                    trace.push_back(fmt::format("before calls audio={}", audio));
                    return goOn;
                },
                [this](const HelperReply& r) {
                    trace.push_back(fmt::format("flushed {}", r.exitCode));
                },
                [this](const HelperReply& r) {
                    trace.push_back(fmt::format("purged {} {}", r.exitCode, r.output));
                }};
    }

    velmo::test::LogCapture log;
    Trace trace;
    velmo::runtime::ManualScheduler sched;
    velmo::platform::FakeHelperConnector connector{sched};
    velmo::platform::FakeServiceRegistry registry;
    velmo::platform::FakeProcessRunner runner{sched};
    velmo::helperclient::HelperManager helper{sched, connector, registry, runner, {}};
    TracedProbe probe{trace};
    // Held by unique_ptr so a test can destroy the routine while it is still running.
    std::unique_ptr<PolishRoutine> routine = std::make_unique<PolishRoutine>(
        PolishRoutine::Dependencies{helper, probe, [this] { trace.push_back("refresh"); }});
};

} // namespace

// Every road keeps its own order of steps; only the plan differs.
TEST_F(Routine, EachPlanRunsItsStepsInItsOwnOrder) {
    const std::string listen = "listen 0.15 0.02";
    struct Case {
        const char* name;
        PolishRoutine::Plan plan;
        bool playing;
        Trace expected;
    };
    const Case cases[] = {
        {"clear now",
         PolishRoutine::kClearNow,
         true,
         {"before calls audio=false", "send flush", "flushed 0", "send purge", "purged 13 done",
          "refresh"}},
        {"automatic, quiet",
         PolishRoutine::kAutomatic,
         false,
         {listen, "before calls audio=false", "send flush", "flushed 0", "send purge",
          "purged 13 done", "refresh"}},
        {"automatic, sound",
         PolishRoutine::kAutomatic,
         true,
         {listen, "before calls audio=true", "send flush", "flushed 0",
          "purged 0 Skipped (audio active)", "refresh"}},
        {"nudge, quiet",
         PolishRoutine::kNudge,
         false,
         {"before calls audio=false", "send flush", "flushed 0", listen, "send purge",
          "purged 13 done", "refresh"}},
        {"nudge, sound",
         PolishRoutine::kNudge,
         true,
         {"before calls audio=false", "send flush", "flushed 0", listen,
          "purged 0 Skipped (audio active)", "refresh"}},
        {"popover, quiet",
         PolishRoutine::kPopover,
         false,
         {listen, "before calls audio=false", "send flush", "send purge", "flushed 0",
          "purged 13 done"}},
        {"popover, sound",
         PolishRoutine::kPopover,
         true,
         {listen, "before calls audio=true", "send flush", "purged 0 Skipped (audio active)",
          "flushed 0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        trace.clear();
        probe.playing = c.playing;
        bool done = false;
        // markDone sets done when the task finishes. One second covers both the 100 ms and the 200
        // ms replies.
        velmo::test::markDone(routine->run(c.plan, observer()), &done);
        sched.advance(1s);
        EXPECT_TRUE(done);
        EXPECT_EQ(trace, c.expected);
    }
}

// The popover plan still listens first, but the refusal leaves the connector with no requests.
TEST_F(Routine, ABeforeCallsThatSaysNoSendsNothing) {
    routine->run(PolishRoutine::kPopover, observer(false));
    sched.advance(1s);
    EXPECT_EQ(trace, (Trace{"listen 0.15 0.02", "before calls audio=false"}));
    EXPECT_TRUE(connector.sent.empty());
}

// At 50 ms both requests are out and neither has been answered. After the reset, the replies still
// arrive and the purge reply is logged, but no observer callback or refresh follows.
TEST_F(Routine, ARoutineGoneMidRunHandsNothingOnAndTheCallsStillEnd) {
    routine->run(PolishRoutine::kPopover, observer());
    sched.advance(50ms);
    routine.reset();
    sched.advance(1s);
    EXPECT_EQ(trace,
              (Trace{"listen 0.15 0.02", "before calls audio=false", "send flush", "send purge"}));
    EXPECT_TRUE(log.contains("purgeMemory reply: exit=13 output=done"));
}
