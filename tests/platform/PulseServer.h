#pragma once

#include "tests/support/TempDir.h"

#include <atomic>
#include <optional>
#include <string>
#include <thread>

namespace velmo::test {

// A private PulseAudio server with one null sink, listening on a socket in a temporary folder.
// Its home and runtime folders are temporary too, so it never touches the user's files.
class PulseServer {
public:
    PulseServer();
    ~PulseServer();
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;

    // Empty when the server runs; else why it could not start.
    const std::optional<std::string>& failure() const { return failure_; }
    // The address clients pass as their server.
    std::string address() const { return "unix:" + socket_; }

private:
    TempDir dir_;
    std::string socket_;
    int pid_ = -1;
    std::optional<std::string> failure_;
};

// Plays float samples into the server's default sink on a thread of its own with a 20 ms
// latency: silence, or a 440 Hz tone of the given amplitude.
class Playback {
public:
    Playback(const std::string& server, float amplitude);
    ~Playback();
    Playback(const Playback&) = delete;
    Playback& operator=(const Playback&) = delete;

    // Waits until the first buffers were written; false when the stream could not be opened.
    bool started();

private:
    std::atomic<bool> stop_{false};
    std::atomic<int> state_{0}; // 0 starting, 1 playing, -1 failed
    std::thread thread_;
};

} // namespace velmo::test
