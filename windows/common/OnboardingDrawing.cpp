/*
 * Painting helpers for onboarding-style windows, each drawing with the caller's QPainter and
 * leaving its pen and brush changed. Symbols come from the kit's icon book and are scaled into a
 * square centred on a point. The glowing disc is painted as glow, then disc, then rim. The focus
 * ring and the inside stroke both stroke a continuous rounded rectangle.
 */
#include "windows/common/OnboardingDrawing.h"

#include "design/values/VelmoTheme.h"

#include <QPainter>
#include <QRadialGradient>

namespace velmo::windows {

void drawSymbol(QPainter& p, design::Kit& kit, std::string_view symbol, design::Weight weight,
                double px, const design::Color& color, QPointF centre, double devicePixelRatio) {
    const QImage glyph = kit.icons.render(symbol, weight, px, color, devicePixelRatio);
    // An empty image means the icon book rendered nothing, so nothing is drawn.
    if (glyph.isNull()) {
        return;
    }
    // The square's side comes from the icon book for px, so the image, rendered at the device
    // pixel ratio, is scaled down into logical units.
    const double side = design::IconBook::glyphSide(px);
    p.drawImage(QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side), glyph);
}

void drawGlowingDisc(QPainter& p, QPointF centre, const GlowingDisc& disc) {
    QRadialGradient glow(centre, disc.glowRadius);
    glow.setColorAt(0, disc.tint.at(disc.glowAlpha).toQColor());
    glow.setColorAt(1, disc.tint.at(0).toQColor());
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(centre, disc.glowDiameter / 2, disc.glowDiameter / 2);

    p.setBrush(disc.tint.at(disc.discAlpha).toQColor());
    p.drawEllipse(centre, disc.discDiameter / 2, disc.discDiameter / 2);
    // Stroked inside the disc's edge.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(disc.rim.toQColor(), 1));
    // The 1px pen is inset by half its width, so the stroke's outer edge lies on the disc's edge.
    p.drawEllipse(centre, disc.discDiameter / 2 - 0.5, disc.discDiameter / 2 - 0.5);
}

void drawFocusRing(QPainter& p, const QRectF& frame, double radius, bool dark) {
    // The frame grows by 2 on every side and the radius grows by 2 to match, so the ring keeps an
    // even gap around the curve. For example, radius 8 gives a ring of radius 10.
    design::strokePath(
        p, design::continuousRoundedRect(frame.adjusted(-2, -2, 2, 2), radius + 2), 1.5,
        (dark ? design::VelmoTheme::mintPale : design::VelmoTheme::tealDeep).at(0.7).toQColor());
}

void strokeInside(QPainter& p, const QRectF& frame, double radius, double width,
                  const QColor& colour) {
    // The inset is half the width: a 1px line on a 14px box strokes a 13px rectangle with the
    // radius reduced by 0.5.
    const double inset = width / 2;
    design::strokePath(
        p,
        design::continuousRoundedRect(frame.adjusted(inset, inset, -inset, -inset), radius - inset),
        width, colour);
}

} // namespace velmo::windows
