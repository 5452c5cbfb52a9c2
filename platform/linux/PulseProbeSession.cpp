#include "platform/linux/PulseProbeSession.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <pulse/pulseaudio.h>
#include <vector>

namespace velmo::platform {
namespace {

using Clock = std::chrono::steady_clock;

struct MainloopFree {
    void operator()(pa_mainloop* m) const { pa_mainloop_free(m); }
};
struct ContextRelease {
    void operator()(pa_context* c) const {
        pa_context_disconnect(c);
        pa_context_unref(c);
    }
};
struct StreamRelease {
    void operator()(pa_stream* s) const {
        pa_stream_set_read_callback(s, nullptr, nullptr);
        pa_stream_set_state_callback(s, nullptr, nullptr);
        if (pa_stream_get_state(s) == PA_STREAM_READY ||
            pa_stream_get_state(s) == PA_STREAM_CREATING) {
            pa_stream_disconnect(s);
        }
        pa_stream_unref(s);
    }
};
struct OperationRelease {
    void operator()(pa_operation* o) const {
        if (pa_operation_get_state(o) == PA_OPERATION_RUNNING) {
            pa_operation_cancel(o);
        }
        pa_operation_unref(o);
    }
};
using Operation = std::unique_ptr<pa_operation, OperationRelease>;

AudioProbeResult answer(bool playing, AudioProbeReason reason, float peak = 0) {
    return AudioProbeResult{playing, reason, peak};
}

struct Sink {
    std::uint32_t index = 0;
    std::string name;
    std::string monitor;
    pa_sample_spec sampleFormat{};
    bool running = false;
};

// One connection to the server on a private main loop, run on the calling thread.
class Session {
public:
    Session(const PulseProbeOptions& options, Clock::time_point deadline)
        : options_(options), deadline_(deadline) {}

    // False when no server answers.
    bool connect() {
        loop_.reset(pa_mainloop_new());
        if (!loop_) {
            return false;
        }
        context_.reset(pa_context_new(pa_mainloop_get_api(loop_.get()), "Velmo audio probe"));
        if (!context_) {
            return false;
        }
        const char* server = options_.server.empty() ? nullptr : options_.server.c_str();
        if (pa_context_connect(context_.get(), server, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            return false;
        }
        runUntil([this] {
            const auto s = pa_context_get_state(context_.get());
            return s == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(s);
        });
        return pa_context_get_state(context_.get()) == PA_CONTEXT_READY;
    }

    bool timedOut() const { return Clock::now() >= deadline_; }
    bool healthy() const {
        return context_ && pa_context_get_state(context_.get()) == PA_CONTEXT_READY;
    }

    // Runs the loop until `done` holds, the deadline passes or the connection breaks. True when
    // `done` holds.
    template <class Done> bool runUntil(Done done) {
        while (!done()) {
            const auto left =
                std::chrono::duration_cast<std::chrono::microseconds>(deadline_ - Clock::now());
            if (left.count() <= 0) {
                return false;
            }
            const int timeout = static_cast<int>(std::min<long long>(left.count(), 100'000));
            if (pa_mainloop_prepare(loop_.get(), timeout) < 0 ||
                pa_mainloop_poll(loop_.get()) < 0 || pa_mainloop_dispatch(loop_.get()) < 0) {
                return false;
            }
        }
        return true;
    }

    // Waits for an operation; false on deadline or a broken connection.
    bool finish(pa_operation* raw) {
        if (!raw) {
            return false;
        }
        Operation op(raw);
        return runUntil([&] {
                   return pa_operation_get_state(op.get()) != PA_OPERATION_RUNNING || !healthy();
               }) &&
               pa_operation_get_state(op.get()) == PA_OPERATION_DONE;
    }

    std::optional<std::string> defaultSinkName() {
        struct Out {
            std::optional<std::string> name;
        } out;
        const bool ok = finish(pa_context_get_server_info(
            context_.get(),
            [](pa_context*, const pa_server_info* info, void* ud) {
                if (info && info->default_sink_name) {
                    static_cast<Out*>(ud)->name = info->default_sink_name;
                }
            },
            &out));
        return ok ? out.name : std::nullopt;
    }

    std::optional<std::vector<Sink>> sinks(const char* onlyName = nullptr) {
        std::vector<Sink> out;
        const auto collect = [](pa_context*, const pa_sink_info* info, int eol, void* ud) {
            if (eol || !info) {
                return;
            }
            Sink s;
            s.index = info->index;
            s.name = info->name ? info->name : "";
            s.monitor = info->monitor_source_name ? info->monitor_source_name : "";
            s.sampleFormat = info->sample_spec;
            s.running = info->state == PA_SINK_RUNNING;
            static_cast<std::vector<Sink>*>(ud)->push_back(std::move(s));
        };
        pa_operation* op =
            onlyName ? pa_context_get_sink_info_by_name(context_.get(), onlyName, collect, &out)
                     : pa_context_get_sink_info_list(context_.get(), collect, &out);
        if (!finish(op)) {
            return std::nullopt;
        }
        return out;
    }

    // The sinks that play at least one uncorked, unmuted input, by index.
    std::optional<std::vector<std::uint32_t>> sinksWithLiveInputs() {
        std::vector<std::uint32_t> out;
        const bool ok = finish(pa_context_get_sink_input_info_list(
            context_.get(),
            [](pa_context*, const pa_sink_input_info* info, int eol, void* ud) {
                if (eol || !info || info->corked || info->mute) {
                    return;
                }
                auto* v = static_cast<std::vector<std::uint32_t>*>(ud);
                if (std::find(v->begin(), v->end(), info->sink) == v->end()) {
                    v->push_back(info->sink);
                }
            },
            &out));
        if (!ok) {
            return std::nullopt;
        }
        return out;
    }

    // Listens to the monitors until a sample passes the threshold, the window ends with frames
    // heard, or the deadline passes.
    AudioProbeResult listen(const std::vector<Sink>& sinks, double sampleDuration,
                            float threshold) {
        struct Monitor {
            std::unique_ptr<pa_stream, StreamRelease> stream;
            MonitorHearing heard;
        };
        std::vector<std::unique_ptr<Monitor>> monitors;
        for (const auto& sink : sinks) {
            pa_sample_spec sampleFormat{};
            sampleFormat.format = PA_SAMPLE_FLOAT32NE;
            sampleFormat.rate = sink.sampleFormat.rate > 0 ? sink.sampleFormat.rate : 48000;
            sampleFormat.channels = sink.sampleFormat.channels > 0 ? sink.sampleFormat.channels : 2;
            if (!pa_sample_spec_valid(&sampleFormat)) {
                sampleFormat.rate = 48000;
                sampleFormat.channels = 2;
            }
            auto monitor = std::make_unique<Monitor>();
            monitor->stream.reset(
                pa_stream_new(context_.get(), "Velmo audio probe", &sampleFormat, nullptr));
            if (!monitor->stream) {
                continue;
            }
            pa_stream_set_read_callback(
                monitor->stream.get(),
                [](pa_stream* s, std::size_t, void* ud) {
                    auto* h = static_cast<MonitorHearing*>(ud);
                    const void* data = nullptr;
                    std::size_t bytes = 0;
                    while (pa_stream_readable_size(s) > 0) {
                        if (pa_stream_peek(s, &data, &bytes) < 0 || bytes == 0) {
                            return;
                        }
                        // A hole (no data) says nothing about what the output plays.
                        if (data) {
                            h->peak = std::max(h->peak, peakOfBytes(data, bytes));
                            ++h->chunks;
                        }
                        pa_stream_drop(s);
                    }
                },
                &monitor->heard);
            pa_buffer_attr attr{};
            attr.maxlength = static_cast<std::uint32_t>(-1);
            attr.tlength = static_cast<std::uint32_t>(-1);
            attr.prebuf = static_cast<std::uint32_t>(-1);
            attr.minreq = static_cast<std::uint32_t>(-1);
            attr.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(10'000, &sampleFormat));
            const auto flags =
                static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
            if (pa_stream_connect_record(monitor->stream.get(), sink.monitor.c_str(), &attr,
                                         flags) < 0) {
                continue;
            }
            monitors.push_back(std::move(monitor));
        }
        if (monitors.empty()) {
            // Streams that are there but cannot be heard must not be taken for silence.
            return answer(true, AudioProbeReason::deadline);
        }
        const auto windowEnd =
            Clock::now() + std::chrono::duration_cast<Clock::duration>(
                               std::chrono::duration<double>(std::max(0.0, sampleDuration)));
        std::vector<MonitorHearing> heard(monitors.size());
        const auto verdict = [&] {
            for (std::size_t i = 0; i < monitors.size(); ++i) {
                heard[i] = monitors[i]->heard;
                heard[i].alive = PA_STREAM_IS_GOOD(pa_stream_get_state(monitors[i]->stream.get()));
            }
            return listeningVerdict(heard, threshold, Clock::now() >= windowEnd);
        };
        std::optional<AudioProbeResult> result;
        runUntil([&] {
            result = verdict();
            return result.has_value() || !healthy();
        });
        if (!result) {
            result = verdict();
        }
        if (result) {
            return *result;
        }
        float peak = 0;
        for (const auto& h : heard) {
            peak = std::max(peak, h.peak);
        }
        return answer(true, AudioProbeReason::deadline, peak);
    }

private:
    const PulseProbeOptions& options_;
    Clock::time_point deadline_;
    std::unique_ptr<pa_mainloop, MainloopFree> loop_;
    std::unique_ptr<pa_context, ContextRelease> context_;
};

Clock::time_point deadlineFor(const PulseProbeOptions& options, double sampleDuration) {
    return Clock::now() + probeBound(options, sampleDuration);
}

} // namespace

std::chrono::nanoseconds probeBound(const PulseProbeOptions& options, double sampleDuration) {
    const double window = std::isfinite(sampleDuration) ? std::clamp(sampleDuration, 0.0, 10.0) : 0;
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::duration<double>(window)) +
           options.deadlineMargin;
}

float peakOf(const float* samples, std::size_t count) {
    float peak = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const float m = std::fabs(samples[i]);
        if (m > peak) {
            peak = m;
        }
    }
    return peak;
}

float peakOfBytes(const void* data, std::size_t bytes) {
    if (!data || bytes < sizeof(float)) {
        return 0;
    }
    // Chunks need not be aligned for floats: read them through a small aligned buffer.
    float buffer[256];
    const auto* p = static_cast<const unsigned char*>(data);
    std::size_t count = bytes / sizeof(float);
    float peak = 0;
    while (count > 0) {
        const std::size_t n = std::min<std::size_t>(count, std::size(buffer));
        std::memcpy(buffer, p, n * sizeof(float));
        peak = std::max(peak, peakOf(buffer, n));
        p += n * sizeof(float);
        count -= n;
    }
    return peak;
}

std::optional<AudioProbeResult> listeningVerdict(const std::vector<MonitorHearing>& monitors,
                                                 float threshold, bool windowOver) {
    float peak = 0;
    bool anyAlive = false;
    bool allAliveHeard = true;
    for (const auto& m : monitors) {
        peak = std::max(peak, m.peak);
        if (m.alive) {
            anyAlive = true;
            allAliveHeard = allAliveHeard && m.chunks > 0;
        }
    }
    if (peak > threshold) {
        return answer(true, AudioProbeReason::peakAbove, peak);
    }
    if (!anyAlive) {
        // Nothing left to listen to, and nothing heard that proves silence everywhere.
        return answer(true, AudioProbeReason::deadline, peak);
    }
    if (windowOver && allAliveHeard) {
        return answer(false, AudioProbeReason::peakBelow, peak);
    }
    return std::nullopt;
}

AudioProbeResult probeDefaultOutput(const PulseProbeOptions& options) {
    Session session(options, deadlineFor(options, 0));
    // A server too slow to answer may be busy playing: count it as running.
    if (!session.connect()) {
        return session.timedOut() ? answer(true, AudioProbeReason::deadline)
                                  : answer(false, AudioProbeReason::noServer);
    }
    const auto name = session.defaultSinkName();
    const auto sinks = name ? session.sinks(name->c_str()) : std::nullopt;
    if (!sinks) {
        return session.timedOut() ? answer(true, AudioProbeReason::deadline)
                                  : answer(false, AudioProbeReason::notRunning);
    }
    const bool running = !sinks->empty() && sinks->front().running;
    return answer(running, running ? AudioProbeReason::peakAbove : AudioProbeReason::notRunning);
}

AudioProbeResult probeAudioPlaying(const PulseProbeOptions& options, double sampleDuration,
                                   float threshold) {
    Session session(options, deadlineFor(options, sampleDuration));
    if (!session.connect()) {
        // A server that accepted the connection but never answered may be busy playing.
        return session.timedOut() ? answer(true, AudioProbeReason::deadline)
                                  : answer(false, AudioProbeReason::noServer);
    }
    const auto live = session.sinksWithLiveInputs();
    if (!live) {
        return session.healthy() || session.timedOut() ? answer(true, AudioProbeReason::deadline)
                                                       : answer(false, AudioProbeReason::noServer);
    }
    if (live->empty()) {
        return answer(false, AudioProbeReason::noStreams);
    }
    const auto all = session.sinks();
    if (!all) {
        return answer(true, AudioProbeReason::deadline);
    }
    std::vector<Sink> candidates;
    for (const auto& sink : *all) {
        if (sink.running && !sink.monitor.empty() &&
            std::find(live->begin(), live->end(), sink.index) != live->end()) {
            candidates.push_back(sink);
        }
    }
    if (candidates.empty()) {
        return answer(false, AudioProbeReason::notRunning);
    }
    return session.listen(candidates, sampleDuration, threshold);
}

} // namespace velmo::platform
