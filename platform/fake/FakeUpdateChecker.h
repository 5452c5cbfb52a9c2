#pragma once

#include "platform/UpdateChecker.h"

#include <vector>

namespace velmo::platform {

// Holds each check until the test answers it.
class FakeUpdateChecker final : public UpdateChecker {
public:
    void check(std::function<void(UpdateCheckResult)> done) override {
        pending.push_back(std::move(done));
        ++checks;
    }
    // Answers the oldest open check; false when none is open.
    bool answer(UpdateCheckResult result) {
        if (pending.empty()) {
            return false;
        }
        auto done = std::move(pending.front());
        pending.erase(pending.begin());
        done(std::move(result));
        return true;
    }

    std::vector<std::function<void(UpdateCheckResult)>> pending;
    int checks = 0;
};

} // namespace velmo::platform
