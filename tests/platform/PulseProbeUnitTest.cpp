#include "platform/linux/PulseAudioProbe.h"
#include "platform/linux/PulseProbeSession.h"
#include "runtime/InlineWorker.h"
#include "runtime/ManualScheduler.h"
#include "runtime/QtScheduler.h"
#include "tests/platform/PulseClientEnv.h"
#include "tests/support/EventLoop.h"
#include "tests/support/TaskCapture.h"

#include <QCoreApplication>
#include <chrono>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

using namespace velmo;
using namespace std::chrono_literals;
using platform::AudioProbeReason;

TEST(PulseProbePeak, MagnitudeOfWholeSamplesOnly) {
    const float samples[] = {0.1f, -0.5f, 0.25f, std::nanf("")};
    EXPECT_FLOAT_EQ(platform::peakOf(samples, 4), 0.5f);
    EXPECT_FLOAT_EQ(platform::peakOf(samples, 0), 0.0f);
    EXPECT_FLOAT_EQ(platform::peakOfBytes(nullptr, 64), 0.0f) << "a hole is silent";
    EXPECT_FLOAT_EQ(platform::peakOfBytes(samples, 3), 0.0f) << "shorter than one sample";
    // A trailing partial sample is ignored, and chunks need not be aligned.
    std::vector<unsigned char> bytes(1 + 600 * sizeof(float) + 2, 0);
    std::vector<float> values(600, 0.01f);
    values[555] = -0.75f;
    std::memcpy(bytes.data() + 1, values.data(), values.size() * sizeof(float));
    EXPECT_FLOAT_EQ(platform::peakOfBytes(bytes.data() + 1, bytes.size() - 1), 0.75f);
}

TEST(PulseProbeVerdict, SilenceNeedsEveryLiveOutputHeard) {
    using platform::MonitorHearing;
    using R = platform::AudioProbeResult;
    struct Case {
        const char* what;
        std::vector<MonitorHearing> monitors;
        bool windowOver;
        std::optional<R> expected;
    };
    const Case cases[] = {
        {"quiet output heard, window over",
         {{true, 3, 0.01f}},
         true,
         R{false, AudioProbeReason::peakBelow, 0.01f}},
        {"window still open", {{true, 3, 0.01f}}, false, std::nullopt},
        {"a peak exactly at the threshold is silence",
         {{true, 3, 0.02f}},
         true,
         R{false, AudioProbeReason::peakBelow, 0.02f}},
        {"a peak at the threshold does not answer early", {{true, 3, 0.02f}}, false, std::nullopt},
        {"one output has delivered nothing yet",
         {{true, 5, 0.01f}, {true, 0, 0}},
         true,
         std::nullopt},
        {"a loud output answers at once",
         {{true, 1, 0.5f}, {true, 0, 0}},
         false,
         R{true, AudioProbeReason::peakAbove, 0.5f}},
        {"a failed stream need not deliver",
         {{true, 2, 0.01f}, {false, 0, 0}},
         true,
         R{false, AudioProbeReason::peakBelow, 0.01f}},
        {"every stream failed",
         {{false, 4, 0.01f}, {false, 0, 0}},
         true,
         R{true, AudioProbeReason::deadline, 0.01f}},
        {"nothing heard at all", {{true, 0, 0}}, true, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::listeningVerdict(c.monitors, 0.02f, c.windowOver), c.expected)
            << c.what;
    }
}

namespace {

platform::PulseProbeOptions unreachable(const test::TempDir& dir) {
    platform::PulseProbeOptions options;
    options.server = "unix:" + dir.file("no-such-socket");
    return options;
}

} // namespace

TEST(PulseAudioProbe, NoServerIsNotPlayingAndQuick) {
    test::PulseClientEnv env;
    test::TempDir dir;
    runtime::QtScheduler sched;
    platform::PulseAudioProbe probe(sched, unreachable(dir));

    const auto start = std::chrono::steady_clock::now();
    const auto result = QCoro::waitFor(probe.isAudioPlaying(0.15, 0.02));
    EXPECT_FALSE(result.playing);
    EXPECT_EQ(result.reason, AudioProbeReason::noServer);
    EXPECT_FALSE(QCoro::waitFor(probe.isDefaultOutputRunning()));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
}

TEST(PulseAudioProbe, DestroyedWhileAskingStillAnswersTheWaiter) {
    test::PulseClientEnv env;
    test::TempDir dir;
    runtime::QtScheduler sched;
    std::optional<platform::AudioProbeResult> answer;
    {
        platform::PulseAudioProbe probe(sched, unreachable(dir));
        test::capture(probe.isAudioPlaying(0.15, 0.02), &answer);
        EXPECT_FALSE(answer) << "the answer never comes inside the call";
    }
    EXPECT_FALSE(answer) << "nor inside the destructor: it comes back through the scheduler";
    ASSERT_TRUE(test::waitUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(answer->reason, AudioProbeReason::noServer);
}

namespace {

// A probe whose worker runs only when the test says so.
struct ProbeOnHeldWorker {
    explicit ProbeOnHeldWorker(platform::PulseProbeOptions options) {
        auto held = std::make_unique<runtime::InlineWorker>();
        worker = held.get();
        probe =
            std::make_unique<platform::PulseAudioProbe>(sched, std::move(options), std::move(held));
    }
    runtime::ManualScheduler sched;
    runtime::InlineWorker* worker = nullptr;
    std::unique_ptr<platform::PulseAudioProbe> probe;
};

} // namespace

TEST(PulseAudioProbe, TheWorkersAnswerReachesTheWaiterOnALaterPass) {
    test::PulseClientEnv env;
    test::TempDir dir;
    ProbeOnHeldWorker p(unreachable(dir));
    std::optional<platform::AudioProbeResult> answer;
    test::capture(p.probe->isAudioPlaying(0.15, 0.02), &answer);
    ASSERT_EQ(p.worker->pendingCount(), 1u);
    p.worker->drain();
    EXPECT_FALSE(answer) << "the worker never resumes the waiter itself";
    p.sched.runPending();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->reason, AudioProbeReason::noServer);
}

TEST(PulseAudioProbe, AStuckWorkerHoldsNoQuestionPastItsBound) {
    test::PulseClientEnv env;
    test::TempDir dir;
    auto options = unreachable(dir);
    options.deadlineMargin = std::chrono::milliseconds(500);
    ProbeOnHeldWorker p(options);
    const auto grace = platform::PulseAudioProbe::kWorkerGrace;

    // The first question never leaves the worker; the two asked after it queue behind it.
    std::optional<platform::AudioProbeResult> stuck;
    std::optional<platform::AudioProbeResult> behind;
    std::optional<bool> output;
    test::capture(p.probe->isAudioPlaying(2.0, 0.02), &stuck);
    test::capture(p.probe->isAudioPlaying(0.25, 0.02), &behind);
    test::capture(p.probe->isDefaultOutputRunning(), &output);

    p.sched.advance(500ms + grace - 1ms);
    EXPECT_FALSE(output);
    p.sched.advance(1ms);
    EXPECT_EQ(output, true) << "a state question past its margin counts as running";
    p.sched.advance(250ms - 1ms);
    EXPECT_FALSE(behind);
    p.sched.advance(1ms);
    EXPECT_EQ(behind, (platform::AudioProbeResult{true, AudioProbeReason::deadline, 0}));
    EXPECT_FALSE(stuck);
    p.sched.advance(2s);
    EXPECT_EQ(stuck, (platform::AudioProbeResult{true, AudioProbeReason::deadline, 0}));

    // A worker that comes back late skips the questions already answered.
    p.worker->drain();
    EXPECT_EQ(p.sched.pendingCount(), 0u);
}
