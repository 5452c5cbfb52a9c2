#pragma once

#include "platform/Compositor.h"
#include "platform/Observers.h"

namespace velmo::platform {

class FakeCompositor final : public Compositor {
public:
    bool running() override {
        ++asks;
        return isRunning;
    }
    runtime::Subscription observe(std::function<void(bool)> changed) override {
        return observers_.add([fn = std::move(changed)](const bool& on) { fn(on); });
    }

    // As the display reports it: a compositing manager starts or goes.
    void set(bool on) {
        isRunning = on;
        observers_.notify(on);
    }

    // Left as it is, without a word to the observers, stands for a change the display has not
    // reported yet.
    bool isRunning = false;
    int asks = 0;

private:
    Observers<bool> observers_;
};

} // namespace velmo::platform
