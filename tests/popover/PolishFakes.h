/*
 * Test doubles for the popover's polish path. A memory source replays queued readings, and an
 * audio probe gives an answer and a delay that the test sets. Two recorders keep the celebration
 * colours and settings tabs they are asked for. Every double exposes public fields that tests read
 * or write directly. The audio probe sleeps on the scheduler it was given, so its reply arrives
 * only as that scheduler's time moves on.
 */
#pragma once

#include "core/SettingsPresenter.h"
#include "design/values/Color.h"
#include "platform/AudioProbe.h"
#include "platform/MemorySource.h"
#include "popover/CelebrationPlayer.h"
#include "runtime/Scheduler.h"

#include <deque>
#include <vector>

namespace velmo::test {

// Memory readings in turn (total and free bytes), the last one again once the queue is empty.
class ScriptedMemory final : public platform::MemorySource {
public:
    // Sets memInfo before filling it, so a reader sees both total and free. Readings are served
    // first in, first out.
    void push(std::uint64_t total, std::uint64_t free) {
        platform::MemoryReading r;
        r.memInfo = platform::MemInfo{};
        r.memInfo->total = total;
        r.memInfo->free = free;
        queue.push_back(r);
    }
    platform::MemoryReading read() override {
        ++reads;
        // Once the queue is empty, `last` is returned again. Before any push, `last` is a
        // default-constructed reading.
        if (!queue.empty()) {
            last = queue.front();
            queue.pop_front();
        }
        return last;
    }

    std::deque<platform::MemoryReading> queue;
    platform::MemoryReading last;
    // Counts every read, including those that repeat `last`.
    int reads = 0;
};

// Answers whether sound plays after `delay` of the scheduler's time; counts the questions.
class ScriptedAudio final : public platform::AudioProbe {
public:
    explicit ScriptedAudio(runtime::Scheduler& s) : sched_(s) {}

    runtime::Task<bool> isDefaultOutputRunning() override { co_return false; }
    runtime::Task<platform::AudioProbeResult> isAudioPlaying(double sampleDuration,
                                                             float threshold) override {
        ++questions;
        lastSample = sampleDuration;
        lastThreshold = threshold;
        // The answer is captured before the sleep, so changing `playing` during the delay doesn't
        // alter this reply.
        const bool answer = playing;
        // A zero delay answers without suspending.
        if (delay > runtime::Duration::zero()) {
            co_await sched_.sleep(delay);
        }
        co_return platform::AudioProbeResult{answer, answer
                                                         ? platform::AudioProbeReason::peakAbove
                                                         : platform::AudioProbeReason::noStreams};
    }

    bool playing = false;
    runtime::Duration delay{};
    int questions = 0;
    double lastSample = 0;
    float lastThreshold = 0;

private:
    runtime::Scheduler& sched_;
};

// The glow as colours asked for.
class RecordingCelebration final : public popover::CelebrationPlayer {
public:
    void celebrate(const design::Color& color) override { colors.push_back(color); }
    std::vector<design::Color> colors;
};

class RecordingSettingsWindow final : public core::SettingsPresenter {
public:
    void show(core::VelmoSettingsTab tab) override { shown.push_back(tab); }
    std::vector<core::VelmoSettingsTab> shown;
};

} // namespace velmo::test
