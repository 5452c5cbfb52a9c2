#include "platform/linux/PulseAudioProbe.h"

#include "runtime/Log.h"

#include <QMetaObject>
#include <coroutine>
#include <fmt/format.h>
#include <mutex>
#include <thread>

namespace velmo::platform {

struct PulseAudioProbe::Job {
    std::mutex mutex;
    bool finished = false;
    std::coroutine_handle<> waiter;
    AudioProbeResult result;
    // Main thread only.
    bool resumed = false;
    std::thread thread;

    void resumeOnce() {
        if (!resumed && waiter) {
            resumed = true;
            waiter.resume();
        }
    }
};

namespace {

void queueResume(QObject* context, const std::shared_ptr<PulseAudioProbe::Job>& job) {
    QMetaObject::invokeMethod(
        context, [job] { job->resumeOnce(); }, Qt::QueuedConnection);
}

// Holds only raw pointers: the job is kept alive by the probe and by the awaiting coroutine.
struct JobAwaiter {
    PulseAudioProbe::Job* job;
    QObject* context;
    std::shared_ptr<PulseAudioProbe::Job>* owner;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) {
        std::lock_guard lock(job->mutex);
        job->waiter = h;
        if (job->finished) {
            queueResume(context, *owner);
        }
    }
    AudioProbeResult await_resume() const {
        std::lock_guard lock(job->mutex);
        return job->result;
    }
};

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

PulseAudioProbe::PulseAudioProbe(PulseProbeOptions options) : options_(std::move(options)) {}

PulseAudioProbe::~PulseAudioProbe() {
    for (const auto& job : jobs_) {
        if (job->thread.joinable()) {
            job->thread.join();
        }
    }
    // Queued resumptions die with context_; hand every waiter its answer now.
    for (const auto& job : jobs_) {
        job->resumeOnce();
    }
}

std::shared_ptr<PulseAudioProbe::Job>
PulseAudioProbe::start(std::function<AudioProbeResult()> work) {
    std::erase_if(jobs_, [](const std::shared_ptr<Job>& j) {
        if (!j->resumed) {
            return false;
        }
        if (j->thread.joinable()) {
            j->thread.join();
        }
        return true;
    });
    auto job = std::make_shared<Job>();
    jobs_.push_back(job);
    QObject* context = &context_;
    job->thread = std::thread([job, context, work = std::move(work)] {
        auto result = work();
        std::lock_guard lock(job->mutex);
        job->result = result;
        job->finished = true;
        if (job->waiter) {
            queueResume(context, job);
        }
    });
    return job;
}

runtime::Task<bool> PulseAudioProbe::isDefaultOutputRunning() {
    auto job = start([options = options_] { return probeDefaultOutput(options); });
    JobAwaiter waiter{job.get(), &context_, &job};
    const AudioProbeResult result = co_await waiter;
    co_return result.playing;
}

runtime::Task<AudioProbeResult> PulseAudioProbe::isAudioPlaying(double sampleDuration,
                                                                float threshold) {
    auto job = start([options = options_, sampleDuration, threshold] {
        return probeAudioPlaying(options, sampleDuration, threshold);
    });
    JobAwaiter waiter{job.get(), &context_, &job};
    const AudioProbeResult result = co_await waiter;
    runtime::Log::debug(runtime::logcat::audioDetector,
                        fmt::format("Audio probe: peak={:f}, threshold={:f}, audible={} ({})",
                                    result.peak, threshold, result.playing ? "true" : "false",
                                    reasonText(result.reason)));
    co_return result;
}

} // namespace velmo::platform
