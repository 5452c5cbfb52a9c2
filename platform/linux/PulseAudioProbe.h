#pragma once

#include "platform/AudioProbe.h"
#include "platform/linux/PulseProbeSession.h"
#include "runtime/Scheduler.h"
#include "runtime/Worker.h"

#include <chrono>
#include <functional>
#include <memory>

namespace velmo::platform {

// Asks the PulseAudio server (or PipeWire's) on a worker of its own and hands the answer back to
// the main loop through the scheduler, so the main thread never waits for the server and no other
// background job ever holds up a question.
//
// Every question ends within its bound (see probeBound) plus kWorkerGrace. The worker keeps the
// bound itself; should it get stuck all the same (the client library blocking in a call), the
// questions queued behind it are not held: each answers "playing" by the deadline rule when its
// time is up, and the worker skips it if it ever gets there.
class PulseAudioProbe final : public AudioProbe {
public:
    // Time for a worker that kept the bound to hand its answer back.
    static constexpr std::chrono::milliseconds kWorkerGrace{1000};

    explicit PulseAudioProbe(runtime::Scheduler& scheduler, PulseProbeOptions options = {});
    // Tests bring a worker of their choosing; one never drained stands for a stuck server.
    PulseAudioProbe(runtime::Scheduler& scheduler, PulseProbeOptions options,
                    std::unique_ptr<runtime::Worker> worker);
    // Lets the worker finish the questions already asked (each is bounded); their answers reach
    // the waiters on later passes of the scheduler, which must outlive the probe.
    ~PulseAudioProbe() override;
    PulseAudioProbe(const PulseAudioProbe&) = delete;
    PulseAudioProbe& operator=(const PulseAudioProbe&) = delete;

    runtime::Task<bool> isDefaultOutputRunning() override;
    runtime::Task<AudioProbeResult> isAudioPlaying(double sampleDuration, float threshold) override;

private:
    runtime::Task<AudioProbeResult> ask(std::function<AudioProbeResult()> work,
                                        double sampleDuration);

    runtime::Scheduler* sched_;
    PulseProbeOptions options_;
    std::unique_ptr<runtime::Worker> worker_;
};

} // namespace velmo::platform
