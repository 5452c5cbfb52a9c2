/*
 * Runs one polish as a coroutine paced by the helper's answers: an optional sound check, the flush
 * and purge in turn or together, then an optional fresh sample. Each resumption checks a token
 * from the routine's lifetime before it touches the routine or an observer, so a routine destroyed
 * mid-run ends the run at its next step.
 */
#include "shell/PolishRoutine.h"

#include "helperclient/HelperManager.h"
#include "platform/AudioProbe.h"

namespace velmo::shell {

using protocol::HelperReply;

runtime::Task<> PolishRoutine::run(Plan plan, Observer observer) {
    // Static runPlan gets the pointer and a lifetime token, so it can test that the routine still
    // exists before each use.
    return runPlan(this, lifetime_.token(), plan, std::move(observer));
}

runtime::Task<bool> PolishRoutine::audioPlaying(PolishRoutine* self) {
    const auto result =
        co_await self->deps_.audio.isAudioPlaying(kAudioSampleSeconds, kAudioThreshold);
    co_return result.playing;
}

runtime::Task<> PolishRoutine::handOn(runtime::Task<HelperReply> call, runtime::CancelToken alive,
                                      std::function<void(const HelperReply&)> to) {
    const HelperReply reply = co_await std::move(call);
    // The answer is dropped, not queued, once the routine is gone or no one listens.
    if (!alive.cancelled() && to) {
        to(reply);
    }
}

runtime::Task<> PolishRoutine::runPlan(PolishRoutine* self, runtime::CancelToken alive, Plan plan,
                                       Observer observer) {
    bool audio = false;
    if (plan.audio == AudioCheck::beforeFlush) {
        audio = co_await audioPlaying(self);
        if (alive.cancelled()) {
            co_return;
        }
    }
    if (observer.beforeCalls && !observer.beforeCalls(audio)) {
        co_return;
    }
    auto& helper = self->deps_.helper;
    if (plan.calls == Calls::together) {
        // Both are on their way before either is awaited; each answer is handed on as it comes.
        auto flushing = handOn(helper.flushDNS(), alive, observer.flushed);
        // Here audio can only be true from a beforeFlush check; the purge observer then hears the
        // skip at once, possibly before the flush answers.
        if (audio) {
            if (observer.purged) {
                observer.purged(skippedForAudio());
            }
        } else {
            co_await handOn(helper.purgeMemory(), alive, observer.purged);
        }
        co_await std::move(flushing);
    } else {
        const HelperReply flushed = co_await helper.flushDNS();
        if (alive.cancelled()) {
            co_return;
        }
        if (observer.flushed) {
            observer.flushed(flushed);
        }
        if (plan.audio == AudioCheck::afterFlush) {
            audio = co_await audioPlaying(self);
            if (alive.cancelled()) {
                co_return;
            }
        }
        // Starts as the skip reply so the purge observer is told exactly once whether or not the
        // purge is sent.
        HelperReply purged = skippedForAudio();
        if (!audio) {
            purged = co_await helper.purgeMemory();
            if (alive.cancelled()) {
                co_return;
            }
        }
        if (observer.purged) {
            observer.purged(purged);
        }
    }
    if (alive.cancelled()) {
        co_return;
    }
    if (plan.refreshAfter && self->deps_.refreshMonitor) {
        self->deps_.refreshMonitor();
    }
}

} // namespace velmo::shell
