#pragma once

#include "design/Kit.h"

#include <string_view>

class QPainter;

namespace velmo::windows {

// Draws a symbol of the icon book centred on a point.
void drawSymbol(QPainter& p, design::Kit& kit, std::string_view symbol, design::Weight weight,
                double px, const design::Color& color, QPointF centre, double devicePixelRatio);

// Strokes a rounded rectangle inside its edge, so the line never widens the shape.
void strokeInside(QPainter& p, const QRectF& frame, double radius, double width,
                  const QColor& colour);

// The keyboard-focus ring just outside a rounded rectangle.
void drawFocusRing(QPainter& p, const QRectF& frame, double radius, bool dark);

} // namespace velmo::windows
