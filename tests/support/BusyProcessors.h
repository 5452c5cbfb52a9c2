#pragma once

// Every online processor kept fully busy by a child process of the test's own, for as long as the
// object lives: what warms a monitor's ring on a real machine (full use scores 1), with no switch
// in the program under test. The children run at the lowest priority, so the machine's other
// work goes first; the time they take still counts as used.
#include <csignal>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace velmo::test {

class BusyProcessors {
public:
    BusyProcessors() {
        const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
        for (long i = 0; i < (online > 0 ? online : 1); ++i) {
            const pid_t child = ::fork();
            if (child == 0) {
                ::setpriority(PRIO_PROCESS, 0, 19);
                // Nothing but arithmetic after the fork: no lock another thread may have held.
                volatile unsigned long spins = 0;
                for (;;) {
                    spins = spins + 1;
                }
            }
            if (child > 0) {
                children_.push_back(child);
            }
        }
    }
    ~BusyProcessors() {
        for (const pid_t child : children_) {
            ::kill(child, SIGKILL);
        }
        for (const pid_t child : children_) {
            ::waitpid(child, nullptr, 0);
        }
    }
    BusyProcessors(const BusyProcessors&) = delete;
    BusyProcessors& operator=(const BusyProcessors&) = delete;

    std::size_t count() const { return children_.size(); }

    // Whether this process may run on every online processor: confined to some of them (taskset,
    // a container's cpuset), its children leave the rest of the machine idle.
    static bool canFillTheMachine() {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        if (::sched_getaffinity(0, sizeof(allowed), &allowed) != 0) {
            return false;
        }
        return CPU_COUNT(&allowed) >= ::sysconf(_SC_NPROCESSORS_ONLN);
    }

private:
    std::vector<pid_t> children_;
};

} // namespace velmo::test
