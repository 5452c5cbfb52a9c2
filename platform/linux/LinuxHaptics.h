#pragma once

#include "platform/Haptics.h"

namespace velmo::platform {

// Linux desktops offer no haptic feedback for pointing devices: a tap is a no-op.
class LinuxHaptics final : public Haptics {
public:
    bool isAvailable() const override { return false; }
    void tap() override {}
};

} // namespace velmo::platform
