#pragma once

#include "design/EdgeBandsView.h"
#include "design/EdgeGlowState.h"

namespace velmo::design {

// The edge glow over the whole screen: 100-point bands along the four edges in the state's
// eased colour and opacity, the breath aside (the window breathes). Takes no clicks.
class EdgeGlowView final : public EdgeBandsView {
public:
    static constexpr double kBandDepth = 100;

    EdgeGlowView(Kit& kit, const EdgeGlowState& state, QWidget* parent = nullptr)
        : EdgeBandsView(kit, kBandDepth, shownBy(state), parent), state_(&state) {}

protected:
    Color bandColor() const override { return shownBy(*state_); }

private:
    static Color shownBy(const EdgeGlowState& state) { return state.bandColor(); }

    const EdgeGlowState* state_;
};

} // namespace velmo::design
