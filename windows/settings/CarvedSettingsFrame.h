#pragma once

#include "design/Kit.h"

#include <array>

namespace velmo::windows {

// The embossed frame drawn over the whole settings window: a fine outer edge, and inside it a
// sheen, a bevel, a soft mint glow and a fine line. It takes no mouse events.
class CarvedSettingsFrame final : public design::KitWidget {
public:
    CarvedSettingsFrame(design::Kit& kit, double outerRadius, double inset,
                        QWidget* parent = nullptr);

    double outerRadius() const { return outerRadius_; }
    double inset() const { return inset_; }

    design::Color outerEdgeColor() const;
    design::Color sheenColor() const;
    design::Color glowColor() const;
    design::Color fineLineColor() const;
    // Top, middle and bottom of the bevel.
    std::array<design::Color, 3> bevelColors() const;

    static constexpr double kGlowBlurRadius = 2.2;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void paintGlow(QPainter& p, const QRectF& inner);

    double outerRadius_;
    double inset_;
};

} // namespace velmo::windows
