#pragma once

#include "runtime/Task.h"

namespace velmo::platform {

// Why the probe answered as it did (for tests and log lines).
enum class AudioProbeReason { noServer, notRunning, noStreams, peakAbove, peakBelow, deadline };

struct AudioProbeResult {
    bool playing = false;
    AudioProbeReason reason = AudioProbeReason::noServer;
    float peak = 0; // loudest sample seen, full scale 1.0
    bool operator==(const AudioProbeResult&) const = default;
};

// Whether sound is playing right now, so a purge never cuts into it. Both questions are answered
// off the main thread and awaited; neither blocks the main loop.
class AudioProbe {
public:
    virtual ~AudioProbe() = default;
    // The default output is running (a cheap look at its state, no sampling).
    virtual runtime::Task<bool> isDefaultOutputRunning() = 0;
    // Listens for about `sampleDuration` seconds to every running output with live streams;
    // playing when the loudest sample is strictly above `threshold`.
    virtual runtime::Task<AudioProbeResult> isAudioPlaying(double sampleDuration,
                                                           float threshold) = 0;
};

} // namespace velmo::platform
