#pragma once

#include "protocol/HelperReply.h"
#include "runtime/CancelToken.h"
#include "runtime/Task.h"

#include <functional>

namespace velmo::helperclient {
class HelperManager;
}
namespace velmo::platform {
class AudioProbe;
}

namespace velmo::shell {

// The helper's part of every polish: the DNS flush, the check for sound, the purge and the fresh
// sample after them. Four roads lead here (the popover's Polish, the nudge's "Polish Now",
// clear-now and the automatic polish under pressure); each keeps its own order of steps, and that
// order is all a Plan says. A purge is never sent while sound plays: it could make the audio
// stutter. Main thread only.
class PolishRoutine {
public:
    static constexpr double kAudioSampleSeconds = 0.15;
    static constexpr float kAudioThreshold = 0.02F;

    // When the routine listens for sound, if at all.
    enum class AudioCheck { none, beforeFlush, afterFlush };
    // The purge sent once the flush has answered, or both sent at once.
    enum class Calls { inTurn, together };

    struct Plan {
        AudioCheck audio = AudioCheck::none;
        Calls calls = Calls::inTurn;
        // Take a fresh system sample once both calls have answered.
        bool refreshAfter = true;
    };
    // The hot key and the menu: flush, purge, sample; no sound check.
    static constexpr Plan kClearNow{AudioCheck::none, Calls::inTurn, true};
    // Under memory pressure: listen, flush, purge unless sound plays, sample.
    static constexpr Plan kAutomatic{AudioCheck::beforeFlush, Calls::inTurn, true};
    // The nudge's action: flush, listen, purge unless sound plays, sample.
    static constexpr Plan kNudge{AudioCheck::afterFlush, Calls::inTurn, true};
    // The popover's Polish: listen at the tap, then flush and purge together, each answer handed
    // on as it comes; the action samples on its own schedule.
    static constexpr Plan kPopover{AudioCheck::beforeFlush, Calls::together, false};

    // What stands for the purge while sound plays; it counts as done.
    static protocol::HelperReply skippedForAudio() { return {0, "Skipped (audio active)"}; }

    // Watches one run. Every member is optional and runs on the main thread; a caller that may go
    // away before the run ends guards what its functions touch.
    struct Observer {
        // Once sound is known (false when the plan listens only after the flush) and before
        // anything is sent. Returning false ends the run there.
        std::function<bool(bool audioActive)> beforeCalls;
        std::function<void(const protocol::HelperReply&)> flushed;
        // The purge's answer, or skippedForAudio().
        std::function<void(const protocol::HelperReply&)> purged;
    };

    struct Dependencies {
        helperclient::HelperManager& helper;
        platform::AudioProbe& audio;
        std::function<void()> refreshMonitor;
    };

    explicit PolishRoutine(Dependencies deps) : deps_(std::move(deps)) {}
    PolishRoutine(const PolishRoutine&) = delete;
    PolishRoutine& operator=(const PolishRoutine&) = delete;

    // One run; the task ends once every step of the plan is done. Calls already sent go on after
    // the routine is gone; only their answers are no longer handed on.
    runtime::Task<> run(Plan plan, Observer observer = {});

private:
    static runtime::Task<> runPlan(PolishRoutine* self, runtime::CancelToken alive, Plan plan,
                                   Observer observer);
    static runtime::Task<bool> audioPlaying(PolishRoutine* self);
    static runtime::Task<> handOn(runtime::Task<protocol::HelperReply> call,
                                  runtime::CancelToken alive,
                                  std::function<void(const protocol::HelperReply&)> to);

    Dependencies deps_;
    runtime::Lifetime lifetime_;
};

} // namespace velmo::shell
