#pragma once

namespace velmo::monitor {

// The three coarse bands of the ring progress, shared by the dial, the popover and the glow.
enum class RingState { healthy, warming, critical };

// 0.8 itself is critical and 0.55 itself is warming.
constexpr RingState ringStateFor(double progress) {
    if (progress >= 0.8) {
        return RingState::critical;
    }
    if (progress >= 0.55) {
        return RingState::warming;
    }
    return RingState::healthy;
}

} // namespace velmo::monitor
