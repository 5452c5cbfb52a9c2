#pragma once

#include "design/CelebrationGlowState.h"
#include "design/EdgeBandsView.h"

namespace velmo::design {

// The celebration glow over the whole screen: 140-point bands along the four edges in the
// state's colour at its intensity. Takes no clicks.
class CelebrationGlowView final : public EdgeBandsView {
public:
    static constexpr double kBandDepth = 140;

    CelebrationGlowView(Kit& kit, const CelebrationGlowState& state, QWidget* parent = nullptr)
        : EdgeBandsView(kit, kBandDepth, state.edgeColor(), parent), state_(&state) {}

protected:
    Color bandColor() const override { return state_->edgeColor(); }

private:
    const CelebrationGlowState* state_;
};

} // namespace velmo::design
