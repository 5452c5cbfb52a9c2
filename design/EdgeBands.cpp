#include "design/EdgeBands.h"

#include <QLinearGradient>
#include <QPainter>
#include <cmath>

namespace velmo::design {

void drawEdgeBands(QPainter& p, const QRect& area, const Color& c, double depth) {
    if (qAlpha(drawnRgba(c)) == 0) {
        return;
    }
    // Fading to the same colour at no opacity keeps the band from greying on its way out.
    const QColor edge = c.toQColor();
    const QColor clear = c.at(0).toQColor();
    const QRectF r(area);
    const auto band = [&](const QRectF& rect, QPointF from, QPointF to) {
        QLinearGradient g(from, to);
        g.setColorAt(0, edge);
        g.setColorAt(1, clear);
        p.fillRect(rect, g);
    };
    const double d = std::min({depth, r.width(), r.height()});
    band(QRectF(r.left(), r.top(), r.width(), d), r.topLeft(), r.topLeft() + QPointF(0, d));
    band(QRectF(r.left(), r.bottom() + 1 - d, r.width(), d), QPointF(r.left(), r.bottom() + 1),
         QPointF(r.left(), r.bottom() + 1 - d));
    band(QRectF(r.left(), r.top(), d, r.height()), r.topLeft(), r.topLeft() + QPointF(d, 0));
    band(QRectF(r.right() + 1 - d, r.top(), d, r.height()), QPointF(r.right() + 1, r.top()),
         QPointF(r.right() + 1 - d, r.top()));
}

QRegion edgeBandsRegion(const QRect& area, double depth) {
    const int d = std::min({static_cast<int>(std::ceil(depth)), area.width(), area.height()});
    QRegion region;
    region += QRect(area.left(), area.top(), area.width(), d);
    region += QRect(area.left(), area.bottom() + 1 - d, area.width(), d);
    region += QRect(area.left(), area.top(), d, area.height());
    region += QRect(area.right() + 1 - d, area.top(), d, area.height());
    return region;
}

QRgb drawnRgba(const Color& c) {
    if (std::isnan(c.a) || c.a * 255 < 0.5) {
        return 0;
    }
    return c.toQColor().rgba();
}

} // namespace velmo::design
