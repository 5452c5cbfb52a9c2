#pragma once

#include "platform/LoginItem.h"

#include <vector>

namespace velmo::platform {

class FakeLoginItem final : public LoginItem {
public:
    bool isEnabled() const override { return enabled; }
    std::optional<std::string> setEnabled(bool e) override {
        calls.push_back(e);
        if (failWith) {
            return failWith;
        }
        enabled = e;
        return std::nullopt;
    }

    bool enabled = false;
    std::optional<std::string> failWith;
    std::vector<bool> calls;
};

} // namespace velmo::platform
