#pragma once

#include "popover/views/PopoverButton.h"

namespace velmo::popover {

// The popover header's settings cog: the "gearshape" symbol in a 28-point square whose whole
// rectangle is hit-testable. Under the pointer the cog turns by 48° and a faint tile shows, on a
// spring (0.4 s, 0.68); a press shrinks it to 0.94 on a firmer spring (0.25 s, 0.7).
class CogButton final : public PopoverButton {
public:
    static constexpr int kSide = 28;
    static constexpr double kTurn = 48;
    static constexpr double kSymbolPx = 14;

    CogButton(design::Kit& kit, std::function<void()> action, QWidget* parent = nullptr);

    design::Color symbolColor() const;
    // The turn of the symbol now, in degrees.
    double turn() const { return kTurn * hoverProgress(); }
    QSize sizeHint() const override { return {kSide, kSide}; }

protected:
    void paintEvent(QPaintEvent*) override;
};

} // namespace velmo::popover
