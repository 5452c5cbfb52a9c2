#include "design/Paint.h"

#include <QBrush>
#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cmath>

namespace velmo::design {

namespace {

// Corner geometry of a continuous corner, in multiples of the radius, measured from the corner
// point along each edge: the curve leaves the edge 1.5287 r before the corner and bends in three
// cubic pieces whose end tangents keep the curvature at zero where they meet the sides.
constexpr double kExtent = 1.52866483;
constexpr double kA = 1.08849323;
constexpr double kB = 0.86840689;
constexpr double kC = 0.63149399;
constexpr double kD = 0.07491100;
constexpr double kE = 0.37282392;
constexpr double kF = 0.16905001;

// Maps corner-local coordinates (u along the incoming edge toward the corner, v away from it
// along the outgoing edge) to the plane.
struct Corner {
    QPointF origin;
    QPointF in;  // unit vector pointing back along the incoming edge
    QPointF out; // unit vector along the outgoing edge
    double r;
    QPointF at(double u, double v) const { return origin + in * (u * r) + out * (v * r); }
};

void addCorner(QPainterPath& path, const Corner& c) {
    path.lineTo(c.at(kExtent, 0));
    path.cubicTo(c.at(kA, 0), c.at(kB, 0), c.at(kC, kD));
    path.cubicTo(c.at(kE, kF), c.at(kF, kE), c.at(kD, kC));
    path.cubicTo(c.at(0, kB), c.at(0, kA), c.at(0, kExtent));
}

} // namespace

QPainterPath continuousRoundedRect(const QRectF& rect, double radius) {
    QPainterPath path;
    const double half = std::min(rect.width(), rect.height()) / 2;
    radius = std::max(0.0, radius);
    if (radius <= 0) {
        path.addRect(rect);
        return path;
    }
    if (radius * kExtent > half) {
        const double r = std::min(radius, half);
        path.addRoundedRect(rect, r, r);
        return path;
    }
    const double l = rect.left();
    const double t = rect.top();
    const double rr = rect.right();
    const double b = rect.bottom();
    path.moveTo(l + radius * kExtent, t);
    addCorner(path, {{rr, t}, {-1, 0}, {0, 1}, radius});
    addCorner(path, {{rr, b}, {0, -1}, {-1, 0}, radius});
    addCorner(path, {{l, b}, {1, 0}, {0, -1}, radius});
    addCorner(path, {{l, t}, {0, 1}, {1, 0}, radius});
    path.closeSubpath();
    return path;
}

QPainterPath capsule(const QRectF& rect) {
    QPainterPath path;
    const double r = std::min(rect.width(), rect.height()) / 2;
    path.addRoundedRect(rect, r, r);
    return path;
}

void strokePath(QPainter& p, const QPainterPath& path, double width, const QBrush& brush) {
    QPen pen(brush, width);
    pen.setJoinStyle(Qt::RoundJoin);
    p.strokePath(path, pen);
}

double shadowReach(const Shadow& s) {
    return std::ceil(1.5 * s.radius + std::max(std::abs(s.offset.x()), std::abs(s.offset.y())) + 1);
}

void gaussianBlur(QImage& image, double sigma) {
    if (sigma <= 0.05 || image.isNull()) {
        return;
    }
    const int radius = std::max(1, static_cast<int>(std::ceil(3 * sigma)));
    std::vector<double> kernel(static_cast<std::size_t>(2 * radius + 1));
    double sum = 0;
    for (int i = -radius; i <= radius; ++i) {
        const double w = std::exp(-(i * i) / (2 * sigma * sigma));
        const int tap = i + radius;
        kernel[static_cast<std::size_t>(tap)] = w;
        sum += w;
    }
    for (double& w : kernel) {
        w /= sum;
    }
    const int width = image.width();
    const int height = image.height();
    std::vector<double> line(static_cast<std::size_t>(std::max(width, height)) * 4);
    auto pass = [&](bool horizontal) {
        const int n = horizontal ? width : height;
        const int lines = horizontal ? height : width;
        for (int li = 0; li < lines; ++li) {
            auto px = [&](int i) -> QRgb* {
                return horizontal ? reinterpret_cast<QRgb*>(image.scanLine(li)) + i
                                  : reinterpret_cast<QRgb*>(image.scanLine(i)) + li;
            };
            for (int i = 0; i < n; ++i) {
                double acc[4] = {0, 0, 0, 0};
                for (int k = -radius; k <= radius; ++k) {
                    const int j = i + k;
                    if (j < 0 || j >= n) {
                        continue;
                    }
                    const QRgb c = *px(j);
                    const int tap = k + radius;
                    const double w = kernel[static_cast<std::size_t>(tap)];
                    acc[0] += w * qAlpha(c);
                    acc[1] += w * qRed(c);
                    acc[2] += w * qGreen(c);
                    acc[3] += w * qBlue(c);
                }
                for (int c = 0; c < 4; ++c) {
                    line[static_cast<std::size_t>(i) * 4 + static_cast<std::size_t>(c)] = acc[c];
                }
            }
            for (int i = 0; i < n; ++i) {
                const auto* v = &line[static_cast<std::size_t>(i) * 4];
                auto q = [](double x) {
                    return std::clamp(static_cast<int>(std::lround(x)), 0, 255);
                };
                *px(i) = qRgba(q(v[1]), q(v[2]), q(v[3]), q(v[0]));
            }
        }
    };
    pass(true);
    pass(false);
}

const BlurCache::Entry& BlurCache::lookup(std::vector<double> key, const QRectF& bounds,
                                          double sigma, double scale,
                                          const std::function<void(QPainter&)>& draw) {
    auto it = cache_.find(key);
    if (it != cache_.end()) {
        return it->second;
    }
    if (cache_.size() >= kMaxEntries) {
        cache_.clear();
    }
    const double margin = std::ceil(3 * sigma + 1);
    const QRectF area = bounds.adjusted(-margin, -margin, margin, margin);
    QImage image(std::max(1, static_cast<int>(std::ceil(area.width() * scale))),
                 std::max(1, static_cast<int>(std::ceil(area.height() * scale))),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale, scale);
        p.translate(-area.topLeft());
        draw(p);
    }
    gaussianBlur(image, sigma * scale);
    const QRectF rect(area.topLeft(), QSizeF(image.width() / scale, image.height() / scale));
    return cache_.emplace(std::move(key), Entry{std::move(image), rect}).first->second;
}

const QImage& BlurCache::blurredMask(const QPainterPath& shape, double sigma, double dpr,
                                     QPointF& origin) {
    // Animated shadows pass through many radii: steps of an eighth of a pixel look the same
    // and keep the number of blurs bounded.
    sigma = std::round(sigma * 8) / 8;
    const QRectF bounds = shape.boundingRect();
    std::vector<double> key{sigma, dpr, bounds.width(), bounds.height(),
                            static_cast<double>(shape.elementCount())};
    for (int i = 0; i < shape.elementCount(); ++i) {
        const auto e = shape.elementAt(i);
        key.push_back(e.x - bounds.left());
        key.push_back(e.y - bounds.top());
    }
    // Kept where the shape lies, found wherever it lies next: the mask is drawn with the shape's
    // bounds at the origin, and placed at the bounds of the shape asked for.
    const Entry& entry =
        lookup(std::move(key), QRectF(QPointF(), bounds.size()), sigma, dpr, [&](QPainter& p) {
            p.translate(-bounds.topLeft());
            p.fillPath(shape, Qt::black);
        });
    origin = bounds.topLeft() + entry.rect.topLeft();
    return entry.image;
}

BlurCache::Blurred BlurCache::blurredDrawing(std::vector<double> id, const QRectF& bounds,
                                             double sigma, double dpr,
                                             const std::function<void(QPainter&)>& draw) {
    sigma = std::max(0.0, std::round(sigma * 8) / 8);
    // Grid cells of up to σ/3 device pixels (finer detail does not survive the blur), and at
    // most 4: coarser cells, smoothed up, leave faint rings in a wide glow.
    const double step = std::clamp(std::floor(sigma * dpr / 3), 1.0, 4.0);
    const double scale = dpr / step;
    // A negative first entry keeps these apart from shape keys, which start with σ ≥ 0.
    std::vector<double> key{-1,         sigma,          scale,          bounds.x(),
                            bounds.y(), bounds.width(), bounds.height()};
    key.insert(key.end(), id.begin(), id.end());
    const Entry& entry = lookup(std::move(key), bounds, sigma, scale, draw);
    return {&entry.image, entry.rect};
}

void drawBlurred(QPainter& p, const BlurCache::Blurred& b) {
    if (!b.image) {
        return;
    }
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(b.rect, *b.image);
    p.restore();
}

void drawShadow(QPainter& p, BlurCache& cache, const QPainterPath& shape, const Shadow& shadow) {
    if (shadow.color.a <= 0 || shape.isEmpty()) {
        return;
    }
    const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    QPointF origin;
    QImage tinted = cache.blurredMask(shape, shadow.radius / 2, dpr, origin);
    {
        QPainter t(&tinted);
        t.setCompositionMode(QPainter::CompositionMode_SourceIn);
        t.fillRect(tinted.rect(), shadow.color.toQColor());
    }
    tinted.setDevicePixelRatio(dpr);
    p.drawImage(origin + shadow.offset, tinted);
}

} // namespace velmo::design
