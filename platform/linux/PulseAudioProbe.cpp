#include "platform/linux/PulseAudioProbe.h"

#include "runtime/Completion.h"
#include "runtime/Log.h"
#include "runtime/SerialQueue.h"

#include <atomic>
#include <fmt/format.h>

namespace velmo::platform {

namespace {

// What a question that ran out of time answers: sound may be playing, so nothing is purged.
const AudioProbeResult kPastDeadline{true, AudioProbeReason::deadline, 0};

const char* reasonText(AudioProbeReason reason) {
    switch (reason) {
    case AudioProbeReason::noServer:
        return "no server";
    case AudioProbeReason::notRunning:
        return "not running";
    case AudioProbeReason::noStreams:
        return "no streams";
    case AudioProbeReason::peakAbove:
        return "peak above";
    case AudioProbeReason::peakBelow:
        return "peak below";
    case AudioProbeReason::deadline:
        return "deadline";
    }
    return "?";
}

} // namespace

PulseAudioProbe::PulseAudioProbe(runtime::Scheduler& scheduler, PulseProbeOptions options)
    : PulseAudioProbe(scheduler, std::move(options), std::make_unique<runtime::SerialQueue>()) {}

PulseAudioProbe::PulseAudioProbe(runtime::Scheduler& scheduler, PulseProbeOptions options,
                                 std::unique_ptr<runtime::Worker> worker)
    : sched_(&scheduler), options_(std::move(options)), worker_(std::move(worker)) {}

PulseAudioProbe::~PulseAudioProbe() = default;

runtime::Task<AudioProbeResult> PulseAudioProbe::ask(std::function<AudioProbeResult()> work,
                                                     double sampleDuration) {
    runtime::Completion<AudioProbeResult> answer(*sched_);
    auto timeIsUp = std::make_shared<std::atomic<bool>>(false);
    worker_->post([sched = sched_, answer, timeIsUp, work = std::move(work)]() mutable {
        if (timeIsUp->load()) {
            return; // answered already; a worker that was stuck catches up
        }
        const AudioProbeResult result = work();
        // The result goes back to the main loop, and the worker lets go of its copy here.
        sched->post([answer = std::move(answer), result] { answer.complete(result); });
    });
    const runtime::Cancellable backstop =
        sched_->after(probeBound(options_, sampleDuration) + kWorkerGrace, [answer, timeIsUp] {
            timeIsUp->store(true);
            answer.complete(kPastDeadline);
        });
    // This frame keeps a copy, so only an answer lets it go on; it touches nothing of the probe.
    const auto result = co_await answer;
    co_return result.value_or(kPastDeadline);
}

runtime::Task<bool> PulseAudioProbe::isDefaultOutputRunning() {
    // (Started outside the co_await: g++ 12 mishandles temporaries built there.)
    auto asking = ask([options = options_] { return probeDefaultOutput(options); }, 0);
    const AudioProbeResult result = co_await std::move(asking);
    co_return result.playing;
}

runtime::Task<AudioProbeResult> PulseAudioProbe::isAudioPlaying(double sampleDuration,
                                                                float threshold) {
    auto asking = ask([options = options_, sampleDuration,
                       threshold] { return probeAudioPlaying(options, sampleDuration, threshold); },
                      sampleDuration);
    const AudioProbeResult result = co_await std::move(asking);
    runtime::Log::debug(runtime::logcat::audioDetector,
                        fmt::format("Audio probe: peak={:f}, threshold={:f}, audible={} ({})",
                                    result.peak, threshold, result.playing ? "true" : "false",
                                    reasonText(result.reason)));
    co_return result;
}

} // namespace velmo::platform
