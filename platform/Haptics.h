#pragma once

namespace velmo::platform {

// A soft tap felt through the pointing device, where the hardware has one.
class Haptics {
public:
    virtual ~Haptics() = default;
    virtual void tap() = 0;
};

} // namespace velmo::platform
