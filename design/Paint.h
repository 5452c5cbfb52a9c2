#pragma once

#include "design/values/Color.h"

#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <functional>
#include <map>
#include <vector>

class QPainter;
class QBrush;

namespace velmo::design {

// A rounded rectangle whose curvature eases into the straight edges (no visible kink where the
// corner meets the side). Radii too large for the continuous form fall back to circular arcs.
QPainterPath continuousRoundedRect(const QRectF& rect, double radius);
// A rounded rectangle with fully rounded ends.
QPainterPath capsule(const QRectF& rect);

// The outline of a shape drawn inside it: the shape is inset by width/2 before stroking, so the
// stroke never widens it. `shapeFn` builds the shape for a rectangle.
template <class ShapeFn>
QPainterPath insetShape(const QRectF& rect, double inset, ShapeFn shapeFn) {
    return shapeFn(rect.adjusted(inset, inset, -inset, -inset));
}
void strokePath(QPainter& p, const QPainterPath& path, double width, const QBrush& brush);

struct Shadow {
    Color color;
    double radius = 0; // a Gaussian of σ = radius / 2
    QPointF offset;
};

// How far a shadow reaches beyond its shape.
double shadowReach(const Shadow& s);

// Blurred masks of shapes, kept so a shadow is blurred once per shape and size.
class BlurCache {
public:
    // The shape's coverage blurred with σ, as an alpha image whose origin sits at
    // `origin` in the shape's coordinates (device pixels, ratio applied).
    const QImage& blurredMask(const QPainterPath& shape, double sigma, double dpr, QPointF& origin);
    // A soft drawing (a glow) blurred with σ: `draw` paints it in logical coordinates inside
    // `bounds`; `id` names the drawing and must change whenever what it draws does. The result
    // covers `rect` (logical coordinates). A wide blur leaves nothing finer than σ/3, so it is
    // worked out on a grid that coarse and smoothed back up when drawn: a glow's blur stays
    // cheap enough to animate.
    struct Blurred {
        const QImage* image = nullptr;
        QRectF rect;
    };
    Blurred blurredDrawing(std::vector<double> id, const QRectF& bounds, double sigma, double dpr,
                           const std::function<void(QPainter&)>& draw);
    std::size_t size() const { return cache_.size(); }
    static constexpr std::size_t kMaxEntries = 256;

private:
    struct Entry {
        QImage image;
        QRectF rect; // what the image covers, in the coordinates it was drawn in
    };
    // The entry under `key`, or a new one: `draw` paints (in logical coordinates) inside
    // `bounds`, onto an image `scale` times as fine that has room for the blur, blurred with σ.
    const Entry& lookup(std::vector<double> key, const QRectF& bounds, double sigma, double scale,
                        const std::function<void(QPainter&)>& draw);

    std::map<std::vector<double>, Entry> cache_;
};

// Draws a blurred drawing, smoothed up to its rectangle.
void drawBlurred(QPainter& p, const BlurCache::Blurred& b);

// Draws the shape's shadow (nothing when the colour is clear).
void drawShadow(QPainter& p, BlurCache& cache, const QPainterPath& shape, const Shadow& shadow);

// In-place separable Gaussian blur of an ARGB32-premultiplied image.
void gaussianBlur(QImage& image, double sigma);

} // namespace velmo::design
