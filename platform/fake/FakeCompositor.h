#pragma once

#include "platform/Compositor.h"

namespace velmo::platform {

class FakeCompositor final : public Compositor {
public:
    bool running() override {
        ++asks;
        return isRunning;
    }

    bool isRunning = false;
    int asks = 0;
};

} // namespace velmo::platform
