/*
 * Turns a centre line into the area of a stroke of the given width with Qt's path stroker, so
 * callers can fill or blur it as a shape.
 */
#include "popover/views/InsideStroke.h"

#include <QPainterPathStroker>

namespace velmo::popover {

QPainterPath insideStroke(const QPainterPath& centreLine, double width) {
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::FlatCap);
    stroker.setJoinStyle(Qt::MiterJoin);
    stroker.setMiterLimit(10);
    return stroker.createStroke(centreLine);
}

} // namespace velmo::popover
