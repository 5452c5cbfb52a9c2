/*
 * Fills the whole rect with the look's surface colour. It then lays a radial glow in the wash
 * colour, at the look's opacity, from the top edge's middle out to clear, over a full-width band
 * wash.height tall. The glow is blurred through the kit's cache.
 */
#include "windows/common/OnboardingBackdrop.h"

#include <QPainter>
#include <QRadialGradient>

namespace velmo::windows {

void paintOnboardingBackdrop(QPainter& p, design::Kit& kit, const QRectF& rect,
                             const OnboardingTheme& theme, bool dark, const TopWash& wash,
                             double devicePixelRatio) {
    p.fillRect(rect, theme.look(dark).surface.toQColor());
    const design::Color inner = wash.color.at(dark ? wash.opacityDark : wash.opacityLight);
    const QRectF frame(rect.left(), rect.top(), rect.width(), wash.height);
    // Blurred once per size and look; a blur's radius r is a Gaussian of σ = r / 2.
    const auto blurred = kit.blurs.blurredDrawing(
        {inner.r, inner.g, inner.b, inner.a, wash.radius}, frame, wash.blurRadius / 2,
        devicePixelRatio, [&](QPainter& q) {
            QRadialGradient g(QPointF(frame.center().x(), frame.top()), wash.radius);
            g.setColorAt(0, inner.toQColor());
            g.setColorAt(1, inner.at(0).toQColor());
            q.fillRect(frame, g);
        });
    p.save();
    // The blur spreads past the band, so clipping keeps it inside rect.
    p.setClipRect(rect);
    design::drawBlurred(p, blurred);
    p.restore();
}

} // namespace velmo::windows
