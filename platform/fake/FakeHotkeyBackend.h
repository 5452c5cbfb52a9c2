#pragma once

#include "platform/HotkeyBackend.h"

#include <vector>

namespace velmo::platform {

// Records grabs, fails them when told, and presses the grabbed key on request.
class FakeHotkeyBackend final : public HotkeyBackend {
public:
    std::optional<HotkeyGrabError> grab(HotkeyKey key, std::function<void()> onPress) override {
        grabs.push_back(key);
        onPress_ = nullptr;
        current.reset();
        if (failWith) {
            return failWith;
        }
        current = key;
        onPress_ = std::move(onPress);
        return std::nullopt;
    }
    void ungrab() override {
        ++ungrabs;
        current.reset();
        onPress_ = nullptr;
    }

    void setFailureHandler(std::function<void(const HotkeyGrabError&)> h) override {
        failureHandler = std::move(h);
    }
    // A grab refused after the fact, as a desktop portal does.
    void failLater(const HotkeyGrabError& error) {
        current.reset();
        onPress_ = nullptr;
        if (failureHandler) {
            failureHandler(error);
        }
    }

    // A press of the grabbed key; false when nothing is grabbed.
    bool press() {
        if (!onPress_) {
            return false;
        }
        onPress_();
        return true;
    }

    std::vector<HotkeyKey> grabs;
    std::optional<HotkeyKey> current;
    int ungrabs = 0;
    std::optional<HotkeyGrabError> failWith;
    std::function<void(const HotkeyGrabError&)> failureHandler;

private:
    std::function<void()> onPress_;
};

} // namespace velmo::platform
