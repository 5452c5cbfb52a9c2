/*
 * Starts a command under systemd-socket-activate with posix_spawn, with both of its output streams
 * appended to one log file, and then signals, waits for and inspects that process through the pid
 * the constructor stores. waitExit, and stop through it, reap the process and set exited_, so the
 * destructor only kills and reaps a process nobody has reaped yet. residentKb and mappedFiles read
 * the process's /proc status and maps files.
 */
#include "tests/helper/ActivatedDaemon.h"

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace velmo::helper::test {

ActivatedDaemon::ActivatedDaemon(const std::string& socket, const std::string& log,
                                 std::vector<std::string> command) {
    std::vector<std::string> args = {"systemd-socket-activate", "-l", socket};
    args.insert(args.end(), command.begin(), command.end());
    // argv points into the strings held by args, so args must stay alive until posix_spawn has
    // returned; the list must end with nullptr.
    std::vector<char*> argv;
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptor 1 is opened on the log first and then copied onto 2, so stdout and stderr share
    // one open file and one offset, and their lines interleave in the order they were written.
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const int rc = ::posix_spawn(&pid_, "/usr/bin/systemd-socket-activate", &actions, nullptr,
                                 argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // A failed spawn leaves pid_ at -1, so pid() reports that nothing started and the destructor
    // skips the kill.
    if (rc != 0) {
        pid_ = -1;
    }
}

ActivatedDaemon::~ActivatedDaemon() {
    if (pid_ > 0 && !exited_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

int ActivatedDaemon::stop(int sig, std::chrono::milliseconds wait) {
    ::kill(pid_, sig);
    return waitExit(wait);
}

int ActivatedDaemon::waitExit(std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // With WNOHANG, waitpid returns 0 while the child still runs, so the loop polls every 10
        // ms until the deadline passes.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            exited_ = true;
            // Mirrors the shell's convention: a normal exit gives its code, and death by signal 15
            // gives 128 + 15 = 143.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // -1 means the deadline passed and the process is still unreaped.
    return -1;
}

bool ActivatedDaemon::alive() const {
    // Signal 0 sends nothing and only tests whether the pid can be signalled; an exited but
    // unreaped child still passes, and once the child is reaped, exited_ keeps a reused pid from
    // counting.
    return ::kill(pid_, 0) == 0 && !exited_;
}

long ActivatedDaemon::residentKb(bool peak) const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
    const std::string key = peak ? "VmHWM:" : "VmRSS:";
    std::string line;
    while (std::getline(in, line)) {
        if (line.starts_with(key)) {
            // The status line has the form "VmRSS:\t  1234 kB". stol skips the whitespace and
            // stops at " kB", giving 1234.
            return std::stol(line.substr(key.size()));
        }
    }
    return -1;
}

std::vector<std::string> ActivatedDaemon::mappedFiles() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/maps");
    std::vector<std::string> files;
    std::string line;
    while (std::getline(in, line)) {
        // The pathname is the last field of a maps line, and the fields before it hold no '/'.
        // Anonymous mappings and bracketed names such as [heap] have no slash and are skipped.
        const auto slash = line.find('/');
        if (slash != std::string::npos) {
            files.push_back(line.substr(slash));
        }
    }
    // A file usually appears in several segments, so the paths are sorted and the repeats are
    // dropped.
    std::sort(files.begin(), files.end());
    files.erase(std::unique(files.begin(), files.end()), files.end());
    return files;
}

} // namespace velmo::helper::test
