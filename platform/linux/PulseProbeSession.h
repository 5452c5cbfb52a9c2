#pragma once

#include "platform/AudioProbe.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace velmo::platform {

struct PulseProbeOptions {
    // The server to ask; empty for the session's own (PULSE_SERVER, then the usual places).
    std::string server;
    // How long past the sample window the probe may wait for frames before it gives up and
    // answers "playing".
    std::chrono::milliseconds deadlineMargin{500};
};

// The loudest magnitude among `count` samples; NaNs are ignored.
float peakOf(const float* samples, std::size_t count);
// The loudest magnitude in a chunk of bytes read as 32-bit floats; a chunk shorter than one
// sample, or without data, is silent.
float peakOfBytes(const void* data, std::size_t bytes);

// What one sink monitor delivered while the probe listened.
struct MonitorHearing {
    bool alive = true;      // the stream is connecting or connected
    std::size_t chunks = 0; // chunks with sound data; holes do not count
    float peak = 0;

    bool operator==(const MonitorHearing&) const = default;
};

// The probe's answer from what the monitors delivered, or empty while it should keep listening.
// "Not playing" needs every live monitor to have delivered data by the end of the window: one
// that stayed quiet may be an output still starting, so the probe waits for it (and at the
// deadline answers "playing").
std::optional<AudioProbeResult> listeningVerdict(const std::vector<MonitorHearing>& monitors,
                                                 float threshold, bool windowOver);

// Both probes talk to the server synchronously on their own main loop and must run off the main
// thread. Neither waits past its bound, counted from its start: the sample window (0 for the
// output's state, at most 10 s) plus the deadline margin.
std::chrono::nanoseconds probeBound(const PulseProbeOptions& options, double sampleDuration);

// The state of the default sink.
AudioProbeResult probeDefaultOutput(const PulseProbeOptions& options);
// Samples the monitor of every running sink that has uncorked, unmuted inputs.
AudioProbeResult probeAudioPlaying(const PulseProbeOptions& options, double sampleDuration,
                                   float threshold);

} // namespace velmo::platform
