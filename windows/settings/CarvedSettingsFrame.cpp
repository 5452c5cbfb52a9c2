/*
 * Paints a decorative frame over a widget that lets mouse events pass through. paintEvent first
 * draws a fine edge at the widget's bounds. Inside a rect inset by inset_, it then draws, in
 * order, an additive sheen, a bevel stroke graded from top to bottom, a blurred mint glow and a
 * fine mint line. Each colour accessor switches on isDark, and every rounded shape takes its
 * corners from outerRadius_, reduced where strokeInside insets a stroke.
 */
#include "windows/settings/CarvedSettingsFrame.h"

#include "design/Paint.h"

#include <QLinearGradient>
#include <QPainter>

namespace velmo::windows {

using design::Color;
using design::VelmoTheme;

namespace {

// The shape's outline drawn inside it: the rounded rectangle inset by half the line, its
// corners following.
QPainterPath strokeInside(const QRectF& rect, double radius, double width) {
    // For example, width 0.8 and radius 10 give a rect inset by 0.4 with radius 9.6, so the
    // stroke's outer edge lies on rect. The radius is clamped at 0 for thin or square shapes.
    const double h = width / 2;
    return design::continuousRoundedRect(rect.adjusted(h, h, -h, -h), std::max(0.0, radius - h));
}

} // namespace

CarvedSettingsFrame::CarvedSettingsFrame(design::Kit& kit, double outerRadius, double inset,
                                         QWidget* parent)
    : KitWidget(kit, parent), outerRadius_(outerRadius), inset_(inset) {
    // Clicks fall through to the widgets beneath the frame.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

Color CarvedSettingsFrame::outerEdgeColor() const {
    return isDark() ? Color::white(0.1) : Color::black(0.09);
}

Color CarvedSettingsFrame::sheenColor() const {
    return Color::white(isDark() ? 0.05 : 0.14);
}

Color CarvedSettingsFrame::glowColor() const {
    return VelmoTheme::mintPale.at(isDark() ? 0.36 : 0.22);
}

Color CarvedSettingsFrame::fineLineColor() const {
    return VelmoTheme::mintPale.at(isDark() ? 0.48 : 0.3);
}

std::array<Color, 3> CarvedSettingsFrame::bevelColors() const {
    const bool dark = isDark();
    return {Color::white(dark ? 0.2 : 0.88), Color::white(dark ? 0.05 : 0.2),
            Color::black(dark ? 0.3 : 0.1)};
}

void CarvedSettingsFrame::paintGlow(QPainter& p, const QRectF& inner) {
    const double width = 1.2;
    const Color color = glowColor();
    // The blur radius is halved to get sigma: 2.2 gives 1.1.
    const double sigma = kGlowBlurRadius / 2;
    // The blur reaches past the drawing's bounds on its own.
    const auto blurred = kit().blurs.blurredDrawing(
        {outerRadius_, color.r, color.g, color.b, color.a}, inner, sigma, devicePixelRatioF(),
        [&](QPainter& q) {
            q.setRenderHint(QPainter::Antialiasing);
            design::strokePath(q, strokeInside(inner, outerRadius_, width), width,
                               color.toQColor());
        });
    // Plus mode adds the glow's light onto what is beneath it. The mode is reset afterwards so the
    // fine line composes normally.
    p.setCompositionMode(QPainter::CompositionMode_Plus);
    design::drawBlurred(p, blurred);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void CarvedSettingsFrame::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF outer = QRectF(rect());
    // The 0.5-wide edge is drawn entirely inside the widget's bounds.
    design::strokePath(p, strokeInside(outer, outerRadius_, 0.5), 0.5, outerEdgeColor().toQColor());

    const QRectF inner = outer.adjusted(inset_, inset_, -inset_, -inset_);

    // The sheen lights the upper leading corner and is gone before the middle.
    QLinearGradient sheen(inner.left() + 0.05 * inner.width(), inner.top(),
                          inner.left() + 0.55 * inner.width(), inner.top() + 0.5 * inner.height());
    sheen.setColorAt(0, sheenColor().toQColor());
    // The sheen is fully transparent from 0.45 onward, so it fades out well before the gradient's
    // end point.
    sheen.setColorAt(0.45, Color::white(0).toQColor());
    sheen.setColorAt(1, Color::white(0).toQColor());
    p.setCompositionMode(QPainter::CompositionMode_Plus);
    p.fillPath(design::continuousRoundedRect(inner, outerRadius_), sheen);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);

    const auto bevel = bevelColors();
    QLinearGradient bevelFill(inner.topLeft(), inner.bottomLeft());
    bevelFill.setColorAt(0, bevel[0].toQColor());
    bevelFill.setColorAt(0.5, bevel[1].toQColor());
    bevelFill.setColorAt(1, bevel[2].toQColor());
    design::strokePath(p, strokeInside(inner, outerRadius_, 0.8), 0.8, bevelFill);

    // The glow is drawn after the bevel and before the fine line, so the fine line sits on top of
    // the glow.
    paintGlow(p, inner);

    // The fine line is inset by 0.4, and its radius is reduced by the same amount so its corners
    // stay concentric with the bevel's.
    const QRectF fine = inner.adjusted(0.4, 0.4, -0.4, -0.4);
    design::strokePath(p, strokeInside(fine, outerRadius_ - 0.4, 0.5), 0.5,
                       fineLineColor().toQColor());
}

} // namespace velmo::windows
