#pragma once

#include "platform/Haptics.h"

namespace velmo::platform {

// Counts taps; has no haptics, as Linux has none, unless a test gives it some.
class FakeHaptics final : public Haptics {
public:
    bool isAvailable() const override { return available; }
    void tap() override { ++taps; }
    bool available = false;
    int taps = 0;
};

} // namespace velmo::platform
