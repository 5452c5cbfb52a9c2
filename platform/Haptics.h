#pragma once

namespace velmo::platform {

// A soft tap felt through the pointing device, where the hardware has one.
class Haptics {
public:
    virtual ~Haptics() = default;
    // Whether this machine can play a tap at all: where it cannot, there is nothing to offer.
    virtual bool isAvailable() const = 0;
    virtual void tap() = 0;
};

} // namespace velmo::platform
