/*
 * Paints two blurred radial glows in one colour near the top-left and bottom-right corners, under
 * a single overall opacity. setLook() reduces its inputs to an RGB value and an 8-bit alpha and
 * repaints only when one of them changes. Each glow's blurred drawing comes from the kit's blur
 * service, keyed by its parameters, and is put on screen with design::drawBlurred.
 */
#include "popover/views/PopoverHalo.h"

#include "design/Paint.h"

#include <QPainter>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>

namespace velmo::popover {

namespace {

// Clamps to [0, 1] and rounds to 0 to 255; for example 0.5 becomes 127.5, which rounds to 128.
int eightBit(double v) {
    return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
}

} // namespace

PopoverHalo::PopoverHalo(design::Kit& kit, QWidget* parent) : KitWidget(kit, parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PopoverHalo::setLook(const design::Color& color, double opacity) {
    const QRgb rgb = color.at(1).toQColor().rgb();
    const int alpha = eightBit(opacity);
    // An opacity step smaller than about 1/255 rounds to the same alpha and causes no repaint.
    if (rgb == rgb_ && alpha == alpha_) {
        return;
    }
    rgb_ = rgb;
    alpha_ = alpha;
    update();
}

void PopoverHalo::paintEvent(QPaintEvent*) {
    ++paints_;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(alpha_ / 255.0);
    const double w = width();
    const double h = height();
    // The corners are fixed offsets, so the second glow follows the widget's size and the first
    // does not.
    glow(p, {30, 30}, 110, 140, 0.1, 22);
    glow(p, {w - 40, h - 30}, 130, 170, 0.12, 26);
}

void PopoverHalo::glow(QPainter& p, QPointF centre, double radius, double end, double opacity,
                       double blur) {
    const QColor base = QColor::fromRgb(rgb_);
    const QRectF bounds(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    // The key carries the centre, radius, colour and opacity, so a change to any of them gives a
    // new drawing. The bounds are padded by twice the blur on every side so the spread is not
    // clipped.
    const auto blurred = kit().blurs.blurredDrawing(
        {7.0, centre.x(), centre.y(), radius, static_cast<double>(rgb_), opacity},
        bounds.adjusted(-2 * blur, -2 * blur, 2 * blur, 2 * blur), blur / 2, devicePixelRatioF(),
        [&](QPainter& q) {
            // The gradient radius `end` is larger than the ellipse. Colour fades to clear at 0.7
            // of it; for example 0.7 × 140 = 98, inside the 110-point ellipse.
            QRadialGradient g(centre, end);
            QColor c = base;
            c.setAlphaF(static_cast<float>(opacity));
            g.setColorAt(0, c);
            c.setAlphaF(0);
            g.setColorAt(0.7, c);
            q.setPen(Qt::NoPen);
            q.setBrush(g);
            q.drawEllipse(bounds);
        });
    design::drawBlurred(p, blurred);
}

} // namespace velmo::popover
