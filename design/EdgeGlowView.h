#pragma once

#include "design/EdgeGlowState.h"
#include "design/Kit.h"

namespace velmo::design {

// The edge glow over the whole screen: 100-point bands along the four edges in the state's
// eased colour and opacity. Takes no clicks.
class EdgeGlowView final : public KitWidget {
public:
    static constexpr double kBandDepth = 100;

    EdgeGlowView(Kit& kit, const EdgeGlowState& state, QWidget* parent = nullptr);

    // Follows the state: repaints the bands when what they show changes in 8 bits (true then).
    bool refresh();
    std::size_t repaintRequests() const { return repaints_; }
    std::size_t paints() const { return paints_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    const EdgeGlowState* state_;
    QRgb drawn_ = 0;
    std::size_t repaints_ = 0;
    std::size_t paints_ = 0;
};

} // namespace velmo::design
