#include "tests/platform/PulseServer.h"

#include <chrono>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <pulse/simple.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace velmo::test {
namespace {

bool exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

} // namespace

PulseServer::PulseServer() {
    socket_ = dir_.file("native");
    const auto config = dir_.write(
        "server.pa", "load-module module-null-sink sink_name=probe_sink rate=48000 channels=2\n"
                     "load-module module-native-protocol-unix auth-anonymous=1 socket=" +
                         socket_ + "\n" + "set-default-sink probe_sink\n");
    const auto runtimeDir = dir_.file("run");
    ::mkdir(runtimeDir.c_str(), 0700);
    ::mkdir(dir_.file("home").c_str(), 0700);
    const auto log = dir_.file("server.log");

    std::vector<std::string> env = {"HOME=" + dir_.file("home"), "XDG_RUNTIME_DIR=" + runtimeDir,
                                    "XDG_CONFIG_HOME=" + dir_.file("home/.config"),
                                    "PATH=/usr/bin:/bin"};
    std::vector<std::string> args = {"pulseaudio",
                                     "--daemonize=no",
                                     "--exit-idle-time=-1",
                                     "--use-pid-file=no",
                                     "--disallow-exit",
                                     "--disable-shm=yes",
                                     "--log-target=stderr",
                                     "-n",
                                     "-F",
                                     config};
    std::vector<char*> argv;
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : env) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, "pulseaudio", &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        failure_ = "pulseaudio could not be started (is it installed?)";
        return;
    }
    pid_ = pid;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            failure_ = "pulseaudio exited at start:\n" + readAll(log);
            return;
        }
        if (exists(socket_)) {
            // The socket exists before the sink is announced; give the modules a moment.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    failure_ = "pulseaudio never opened its socket:\n" + readAll(log);
}

PulseServer::~PulseServer() {
    if (pid_ <= 0) {
        return;
    }
    ::kill(pid_, SIGTERM);
    for (int i = 0; i < 200; ++i) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
}

Playback::Playback(const std::string& server, float amplitude) {
    thread_ = std::thread([this, server, amplitude] {
        pa_sample_spec sampleFormat{};
        sampleFormat.format = PA_SAMPLE_FLOAT32NE;
        sampleFormat.rate = 48000;
        sampleFormat.channels = 2;
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<std::uint32_t>(-1);
        attr.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(20'000, &sampleFormat));
        attr.prebuf = static_cast<std::uint32_t>(-1);
        attr.minreq = static_cast<std::uint32_t>(-1);
        attr.fragsize = static_cast<std::uint32_t>(-1);
        int error = 0;
        pa_simple* s = pa_simple_new(server.c_str(), "velmo test", PA_STREAM_PLAYBACK, nullptr,
                                     "tone", &sampleFormat, nullptr, &attr, &error);
        if (!s) {
            state_ = -1;
            return;
        }
        std::vector<float> chunk(2 * 480); // 10 ms
        std::uint64_t frame = 0;
        bool first = true;
        while (!stop_) {
            for (std::size_t i = 0; i < chunk.size() / 2; ++i, ++frame) {
                const float v =
                    amplitude * static_cast<float>(std::sin(2.0 * M_PI * 440.0 *
                                                            static_cast<double>(frame) / 48000.0));
                chunk[2 * i] = v;
                chunk[2 * i + 1] = v;
            }
            if (pa_simple_write(s, chunk.data(), chunk.size() * sizeof(float), &error) < 0) {
                break;
            }
            if (first) {
                first = false;
                state_ = 1;
            }
        }
        pa_simple_free(s);
        if (state_ == 0) {
            state_ = -1;
        }
    });
}

Playback::~Playback() {
    stop_ = true;
    thread_.join();
}

bool Playback::started() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (state_ == 0 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Let the sink reach its running state with the stream's first buffers.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return state_ == 1;
}

} // namespace velmo::test
