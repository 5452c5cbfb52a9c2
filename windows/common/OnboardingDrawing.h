#pragma once

#include "design/Kit.h"

#include <string_view>

class QPainter;

namespace velmo::windows {

// Draws a symbol of the icon book centred on a point.
void drawSymbol(QPainter& p, design::Kit& kit, std::string_view symbol, design::Weight weight,
                double px, const design::Color& color, QPointF centre, double devicePixelRatio);

// A badge's ground: a glow of the tint fading out from the centre, a disc of it, and a rim
// stroked inside the disc's edge.
struct GlowingDisc {
    design::Color tint;
    double glowDiameter = 0;
    double glowRadius = 0; // the glow's gradient, which may reach past the glow's edge
    double glowAlpha = 0;
    double discDiameter = 0;
    double discAlpha = 0;
    design::Color rim;
};
void drawGlowingDisc(QPainter& p, QPointF centre, const GlowingDisc& disc);

// Strokes a rounded rectangle inside its edge, so the line never widens the shape.
void strokeInside(QPainter& p, const QRectF& frame, double radius, double width,
                  const QColor& colour);

// The keyboard-focus ring just outside a rounded rectangle.
void drawFocusRing(QPainter& p, const QRectF& frame, double radius, bool dark);

} // namespace velmo::windows
