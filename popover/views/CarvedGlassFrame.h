#pragma once

#include "design/Kit.h"

namespace velmo::popover {

// The glass rim drawn over the popover content's outline: a fine outer border, and inside it, at
// `inset`, a pane of glass with a sheen from the top, two added lights at opposite corners, a rim
// lit from above and a soft and a crisp line in the state colour. Lights add with
// CompositionMode_Plus. It takes no clicks and accessibility never sees it.
class CarvedGlassFrame final : public design::KitWidget {
public:
    CarvedGlassFrame(design::Kit& kit, double outerRadius, double inset, QWidget* parent = nullptr);

    void setStateColor(const design::Color& color);
    design::Color stateColor() const { return stateColor_; }
    double outerRadius() const { return outerRadius_; }
    double inset() const { return inset_; }

    bool accessibleHidden() const override { return true; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    design::Color stateColor_ = design::Color::clear();
    double outerRadius_;
    double inset_;
};

} // namespace velmo::popover
