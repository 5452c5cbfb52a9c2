/*
 * Paints the culprit row's plate: a filled 10-point rounded rectangle with a thin edge line just
 * inside it.
 */
#include "popover/views/CulpritPlate.h"

#include <QPainter>
#include <QPainterPath>

namespace velmo::popover {

using design::Color;
using design::VelmoTheme;

CulpritPlate::CulpritPlate(design::Kit& kit, QWidget* parent) : KitWidget(kit, parent) {}

void CulpritPlate::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = isDark();
    QPainterPath plate;
    plate.addRoundedRect(QRectF(rect()), 10, 10);
    p.fillPath(plate, (dark ? Color::white(0.08) : Color::white(0.5)).toQColor());
    // Inset by half the 0.6 pen, with the radius reduced to match, so the stroke stays within the
    // widget and follows the fill's corners.
    const QRectF edge = QRectF(rect()).adjusted(0.3, 0.3, -0.3, -0.3);
    p.setPen(QPen((dark ? Color::white(0.1) : VelmoTheme::glassEdge).toQColor(), 0.6));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(edge, 9.7, 9.7);
}

} // namespace velmo::popover
