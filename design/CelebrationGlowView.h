#pragma once

#include "design/CelebrationGlowState.h"
#include "design/Kit.h"

namespace velmo::design {

// The celebration glow over the whole screen: 140-point bands along the four edges in the
// state's colour at its intensity. Takes no clicks.
class CelebrationGlowView final : public KitWidget {
public:
    static constexpr double kBandDepth = 140;

    CelebrationGlowView(Kit& kit, const CelebrationGlowState& state, QWidget* parent = nullptr);

    // Follows the state: repaints the bands when what they show changes in 8 bits (true then).
    bool refresh();
    std::size_t repaintRequests() const { return repaints_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    const CelebrationGlowState* state_;
    QRgb drawn_ = 0;
    std::size_t repaints_ = 0;
};

} // namespace velmo::design
