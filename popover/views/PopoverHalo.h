#pragma once

#include "design/Kit.h"

#include <QRgb>

class QPainter;

namespace velmo::popover {

// The soft light behind the popover's content: two blurred radial glows in the state colour at
// opposite corners, dimmed by the calm. Repaints only when its drawn colour or 8-bit opacity
// moves. It takes no clicks and accessibility never sees it.
class PopoverHalo final : public design::KitWidget {
public:
    explicit PopoverHalo(design::Kit& kit, QWidget* parent = nullptr);

    void setLook(const design::Color& color, double opacity);
    bool accessibleHidden() const override { return true; }
    std::size_t paintCount() const { return paints_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void glow(QPainter& p, QPointF centre, double radius, double end, double opacity, double blur);

    QRgb rgb_ = 0;
    int alpha_ = 255;
    std::size_t paints_ = 0;
};

} // namespace velmo::popover
