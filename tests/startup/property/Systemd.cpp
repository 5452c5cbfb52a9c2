/*
 * Fakes systemctl for the startup property tests. The constructor routes each runner call to
 * answer. answer ignores calls to other programs and checks planned kills before and after the
 * effect. It then spends a pending failure for the verb, or else lets act apply it. The set of
 * running units is the shared state: start, stop and setRunning change it, and is-active reads it.
 */
#include "tests/startup/property/Systemd.h"

#include <sys/stat.h>

namespace velmo::startup::property {

using helper::CommandResult;

Systemd::Systemd(std::string units, std::function<bool(const std::string&)> linked)
    : units_(std::move(units)), linked_(std::move(linked)) {
    runner_.respond = [this](const helper::test::FakeToolRunner::Call& call) {
        return answer(call);
    };
}

void Systemd::setRunning(const std::string& unit, bool running) {
    if (running) {
        running_.insert(unit);
    } else {
        running_.erase(unit);
    }
}

void Systemd::calm() {
    failing_.clear();
    plannedKills_.clear();
}

void Systemd::maybeKill(const std::string& verb, bool afterEffect) {
    if (!plannedKills_.empty() && plannedKills_.front().verb == verb &&
        plannedKills_.front().afterEffect == afterEffect) {
        plannedKills_.pop_front();
        ++kills_;
        throw DaemonKilled{};
    }
}

std::optional<CommandResult> Systemd::answer(const helper::test::FakeToolRunner::Call& call) {
    if (call.path != path_ || call.arguments.empty()) {
        return std::nullopt;
    }
    const std::string& verb = call.arguments.front();
    // The unit is the last argument; a lone verb such as daemon-reload gets an empty unit.
    const std::string unit = call.arguments.size() > 1 ? call.arguments.back() : std::string();
    // A kill here throws before anything changes; the check after the effect throws with the
    // change already done.
    maybeKill(verb, false);
    CommandResult result;
    // A count of zero or less fails nothing, so the verb is acted on normally.
    if (auto it = failing_.find(verb); it != failing_.end() && it->second > 0) {
        --it->second;
        ++failures_;
        result = {1, "", "Failed to " + verb + ": the test says no"};
    } else {
        result = act(verb, unit);
    }
    maybeKill(verb, true);
    return result;
}

CommandResult Systemd::act(const std::string& verb, const std::string& unit) {
    if (verb == "is-active") {
        return running(unit) ? CommandResult{0, "active\n", ""}
                             : CommandResult{3, "inactive\n", ""};
    }
    if (verb == "is-enabled") {
        return linked_(unit) ? CommandResult{0, "enabled\n", ""}
                             : CommandResult{1, "disabled\n", ""};
    }
    if (verb == "stop") {
        running_.erase(unit);
        return {};
    }
    if (verb == "start") {
        // systemd knows a unit only by a file under its own name.
        struct stat st {};
        // lstat does not follow links, so a symlink or any other non-regular file answers "not
        // found" with exit 5.
        if (::lstat((units_ + "/" + unit).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            return {5, "", "Failed to start " + unit + ": Unit " + unit + " not found."};
        }
        running_.insert(unit);
        return {};
    }
    return {}; // daemon-reload
}

} // namespace velmo::startup::property
