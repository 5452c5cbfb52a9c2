#pragma once

#include "platform/Haptics.h"

namespace velmo::platform {

class FakeHaptics final : public Haptics {
public:
    void tap() override { ++taps; }
    int taps = 0;
};

} // namespace velmo::platform
