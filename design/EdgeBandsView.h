#pragma once

#include "design/Kit.h"
#include "design/values/Color.h"

namespace velmo::design {

// A full-screen view of bands along the four edges in one colour, for the glows. Takes no clicks;
// repaints only the bands, and only when their colour changes in 8 bits.
class EdgeBandsView : public KitWidget {
public:
    // Follows the glow's state: repaints when what the bands show changes (true then).
    bool refresh();
    std::size_t repaintRequests() const { return repaints_; }
    std::size_t paints() const { return paints_; }

protected:
    // `shown` is the colour the bands have when the view is made.
    EdgeBandsView(Kit& kit, double bandDepth, const Color& shown, QWidget* parent);
    // The bands' colour, opacity included, as the state gives it now.
    virtual Color bandColor() const = 0;

    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    double bandDepth_;
    QRgb drawn_;
    std::size_t repaints_ = 0;
    std::size_t paints_ = 0;
};

} // namespace velmo::design
