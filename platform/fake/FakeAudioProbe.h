#pragma once

#include "platform/AudioProbe.h"

namespace velmo::platform {

// Answers at once with scripted results and counts the questions.
class FakeAudioProbe final : public AudioProbe {
public:
    runtime::Task<bool> isDefaultOutputRunning() override {
        ++outputQuestions;
        co_return outputRunning;
    }
    runtime::Task<AudioProbeResult> isAudioPlaying(double sampleDuration,
                                                   float threshold) override {
        ++playingQuestions;
        lastSampleDuration = sampleDuration;
        lastThreshold = threshold;
        co_return result;
    }

    bool outputRunning = false;
    AudioProbeResult result;
    int outputQuestions = 0;
    int playingQuestions = 0;
    double lastSampleDuration = 0;
    float lastThreshold = 0;
};

} // namespace velmo::platform
