#pragma once

#include "tests/helper/FakeToolRunner.h"

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace velmo::startup::property {

// Thrown from systemctl where the daemon is killed: the request ends there, as a SIGKILL would
// end it, and whatever the call did on the machine stays done.
struct DaemonKilled {};

// systemctl as the daemon meets it, over a runner: units run or not, `start` runs a unit only
// while its file lies under its own name, `is-enabled` reads the enablement link. A verb may be
// made to fail (exit 1, nothing done) and the daemon may be killed at a verb, before or after it
// took effect; each such fault is counted when it happens.
class Systemd {
public:
    // `units`: the folder the unit files lie in; `linked` reads whether a unit is enabled.
    Systemd(std::string units, std::function<bool(const std::string&)> linked);

    helper::test::FakeToolRunner& runner() { return runner_; }
    const std::string& path() const { return path_; }

    bool running(const std::string& unit) const { return running_.contains(unit); }
    void setRunning(const std::string& unit, bool running);
    const std::set<std::string>& runningUnits() const { return running_; }

    // The next `times` calls of `verb` fail.
    void fail(const std::string& verb, int times) { failing_[verb] = times; }
    // The next call of `verb` kills the daemon, before or after the call takes effect; kills
    // asked one after the other each take the next such call, in turn.
    void killAt(const std::string& verb, bool afterEffect) {
        plannedKills_.push_back(Kill{verb, afterEffect});
    }
    // Faults not yet met are dropped.
    void calm();

    int kills() const { return kills_; }
    int failures() const { return failures_; }

private:
    struct Kill {
        std::string verb;
        bool afterEffect = false;
    };

    std::optional<helper::CommandResult> answer(const helper::test::FakeToolRunner::Call& call);
    helper::CommandResult act(const std::string& verb, const std::string& unit);
    void maybeKill(const std::string& verb, bool afterEffect);

    std::string path_ = "/fake/systemctl";
    std::string units_;
    std::function<bool(const std::string&)> linked_;
    helper::test::FakeToolRunner runner_;
    std::set<std::string> running_;
    std::map<std::string, int> failing_;
    std::deque<Kill> plannedKills_;
    int kills_ = 0;
    int failures_ = 0;
};

} // namespace velmo::startup::property
