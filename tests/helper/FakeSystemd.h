#pragma once

#include "tests/helper/FakeToolRunner.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace velmo::helper::test {

// Answers systemctl's questions from a table of units, the way systemctl prints them: is-enabled
// and is-active say the unit's state on their first line. Units not in the table are "disabled"
// and "inactive". A stop or start that the runner lets succeed changes the unit's state, as on
// the machine. Every systemctl call is still recorded by the runner.
class FakeSystemd {
public:
    struct Unit {
        std::string enabled = "enabled";
        std::string active = "active";
    };

    explicit FakeSystemd(FakeToolRunner& runner, std::string systemctl = "/fake/systemctl")
        : units_(std::make_shared<Table>()) {
        runner.respond = [units = units_, systemctl](
                             const FakeToolRunner::Call& call) -> std::optional<CommandResult> {
            if (call.path != systemctl || call.arguments.size() < 3) {
                return std::nullopt;
            }
            std::lock_guard lock(units->mutex);
            const auto& verb = call.arguments[0];
            if (verb == "stop" || verb == "start") {
                auto& unit =
                    units->units.try_emplace(call.arguments.back(), Unit{"disabled", "inactive"})
                        .first->second;
                unit.active = verb == "stop" ? "inactive" : "active";
                return std::nullopt;
            }
            const auto it = units->units.find(call.arguments[2]);
            const Unit unit = it == units->units.end() ? Unit{"disabled", "inactive"} : it->second;
            if (call.arguments[0] == "is-enabled") {
                return CommandResult{unit.enabled == "enabled" ? 0 : 1, unit.enabled + "\n", ""};
            }
            if (call.arguments[0] == "is-active") {
                return CommandResult{unit.active == "active" ? 0 : 3, unit.active + "\n", ""};
            }
            return std::nullopt;
        };
    }

    void set(const std::string& name, Unit unit) {
        std::lock_guard lock(units_->mutex);
        units_->units[name] = std::move(unit);
    }
    std::string active(const std::string& name) const {
        std::lock_guard lock(units_->mutex);
        const auto it = units_->units.find(name);
        return it == units_->units.end() ? "inactive" : it->second.active;
    }

private:
    struct Table {
        std::mutex mutex;
        std::map<std::string, Unit> units;
    };
    std::shared_ptr<Table> units_;
};

} // namespace velmo::helper::test
