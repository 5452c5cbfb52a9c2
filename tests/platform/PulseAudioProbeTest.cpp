#include "platform/linux/PulseAudioProbe.h"
#include "runtime/QtScheduler.h"
#include "tests/platform/PulseClientEnv.h"
#include "tests/platform/PulseServer.h"

#include <gtest/gtest.h>
#include <memory>

using namespace velmo;
using platform::AudioProbeReason;

namespace {

class PulseAudioProbeServer : public ::testing::Test {
protected:
    void SetUp() override {
        server_ = std::make_unique<test::PulseServer>();
        if (server_->failure()) {
            GTEST_SKIP() << "no PulseAudio server could be started here: " << *server_->failure();
        }
        platform::PulseProbeOptions options;
        options.server = server_->address();
        // A null sink that was idle can take a second or two to render its first monitor
        // frames for a new stream; these tests are about the answers, not the deadline.
        options.deadlineMargin = std::chrono::milliseconds(3000);
        probe_ = std::make_unique<platform::PulseAudioProbe>(sched_, options);
    }

    platform::AudioProbeResult ask() { return QCoro::waitFor(probe_->isAudioPlaying(0.15, 0.02)); }

    test::PulseClientEnv env_;
    runtime::QtScheduler sched_;
    std::unique_ptr<test::PulseServer> server_;
    std::unique_ptr<platform::PulseAudioProbe> probe_;
};

} // namespace

TEST_F(PulseAudioProbeServer, NoStreams) {
    const auto result = ask();
    EXPECT_FALSE(result.playing);
    EXPECT_EQ(result.reason, AudioProbeReason::noStreams);
    EXPECT_FALSE(QCoro::waitFor(probe_->isDefaultOutputRunning()));
}

TEST_F(PulseAudioProbeServer, StreamOfZerosIsBelowThePeak) {
    test::Playback silence(server_->address(), 0.0f);
    ASSERT_TRUE(silence.started());
    const auto result = ask();
    EXPECT_FALSE(result.playing);
    EXPECT_EQ(result.reason, AudioProbeReason::peakBelow);
    EXPECT_EQ(result.peak, 0.0f);
    EXPECT_TRUE(QCoro::waitFor(probe_->isDefaultOutputRunning()));
}

TEST_F(PulseAudioProbeServer, ToneIsAboveThePeak) {
    test::Playback tone(server_->address(), 0.5f);
    ASSERT_TRUE(tone.started());
    const auto result = ask();
    EXPECT_TRUE(result.playing);
    EXPECT_EQ(result.reason, AudioProbeReason::peakAbove);
    EXPECT_GT(result.peak, 0.02f);
    EXPECT_LE(result.peak, 0.51f);
}

TEST_F(PulseAudioProbeServer, QuietToneAtTheThresholdIsNotPlaying) {
    test::Playback tone(server_->address(), 0.01f);
    ASSERT_TRUE(tone.started());
    const auto result = ask();
    EXPECT_FALSE(result.playing);
    EXPECT_EQ(result.reason, AudioProbeReason::peakBelow);
    EXPECT_GT(result.peak, 0.0f);
}

TEST_F(PulseAudioProbeServer, AnswerNotHadInTimeCountsAsPlaying) {
    test::Playback tone(server_->address(), 0.5f);
    ASSERT_TRUE(tone.started());
    platform::PulseProbeOptions options;
    options.server = server_->address();
    options.deadlineMargin = std::chrono::milliseconds(0);
    platform::PulseAudioProbe hasty(sched_, options);
    const auto result = QCoro::waitFor(hasty.isAudioPlaying(0, 0.02f));
    EXPECT_TRUE(result.playing);
    EXPECT_EQ(result.reason, AudioProbeReason::deadline);
}
