#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace velmo::helper::test {

// A daemon started the way systemd starts it: systemd-socket-activate listens on a socket in a
// temporary folder and execs `command`, in its own place, on the first connection. The daemon's
// stdout and stderr go to `log`. Killed, if it still runs, when the object goes.
class ActivatedDaemon {
public:
    ActivatedDaemon(const std::string& socket, const std::string& log,
                    std::vector<std::string> command);
    ~ActivatedDaemon();
    ActivatedDaemon(const ActivatedDaemon&) = delete;
    ActivatedDaemon& operator=(const ActivatedDaemon&) = delete;

    // The daemon's pid once it runs (systemd-socket-activate's before): -1 when nothing started.
    pid_t pid() const { return pid_; }

    // Sends `sig` and waits up to `wait` for the exit; the exit status, or -1.
    int stop(int sig, std::chrono::milliseconds wait = std::chrono::milliseconds(5000));
    int waitExit(std::chrono::milliseconds wait);
    bool alive() const;

    // VmRSS (or, with `peak`, VmHWM) in kB, from the daemon's own status file.
    long residentKb(bool peak = false) const;
    // The paths of the files mapped into the daemon, from its maps file.
    std::vector<std::string> mappedFiles() const;

private:
    pid_t pid_ = -1;
    bool exited_ = false;
};

} // namespace velmo::helper::test
