#pragma once

#include "platform/AudioProbe.h"
#include "platform/linux/PulseProbeSession.h"

#include <QObject>
#include <functional>
#include <memory>
#include <vector>

namespace velmo::platform {

// Asks the PulseAudio server (or PipeWire's) on a worker thread and resumes the caller on the
// main loop, so the main thread never waits for the server. Each question is bounded by its
// sample window plus the deadline margin.
class PulseAudioProbe final : public AudioProbe {
public:
    explicit PulseAudioProbe(PulseProbeOptions options = {});
    // Waits for questions in flight (each is bounded) and hands their answers to the waiters.
    ~PulseAudioProbe() override;
    PulseAudioProbe(const PulseAudioProbe&) = delete;
    PulseAudioProbe& operator=(const PulseAudioProbe&) = delete;

    runtime::Task<bool> isDefaultOutputRunning() override;
    runtime::Task<AudioProbeResult> isAudioPlaying(double sampleDuration, float threshold) override;

    struct Job;

private:
    std::shared_ptr<Job> start(std::function<AudioProbeResult()> work);

    PulseProbeOptions options_;
    // Lives on the main thread; worker threads queue the resumption of their waiter through it.
    QObject context_;
    std::vector<std::shared_ptr<Job>> jobs_;
};

} // namespace velmo::platform
