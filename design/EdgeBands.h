#pragma once

#include "design/values/Color.h"

#include <QRect>
#include <QRegion>

class QPainter;

namespace velmo::design {

// The four gradients both screen glows draw: along each edge a band `depth` deep that starts at
// colour c at the edge and fades to clear inward; where bands meet at a corner they blend.
void drawEdgeBands(QPainter& p, const QRect& area, const Color& c, double depth);
// Where the bands lie: all a glow ever repaints (the middle of the screen stays untouched).
QRegion edgeBandsRegion(const QRect& area, double depth);
// A colour as drawn in 8 bits, opacity included: a glow repaints only when this changes.
QRgb drawnRgba(const Color& c);

} // namespace velmo::design
