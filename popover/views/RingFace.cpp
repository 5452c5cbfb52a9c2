#include "popover/views/RingFace.h"

#include "design/Paint.h"
#include "popover/views/InsideStroke.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

namespace velmo::popover::ringface {

using design::Color;
using design::GradientStop;
using design::VelmoTheme;

Color tint(double progress, int hour) {
    return VelmoTheme::tinted(VelmoTheme::pressureColor(progress), hour);
}

std::array<GradientStop, 3> faceStops(bool dark, const Color& tint) {
    auto stops = design::VelmoTheme{dark}.surfaceGradient();
    const std::array<double, 3> light{0, 0, 0.04};
    const std::array<double, 3> darkMix{0.06, 0.12, 0.2};
    for (std::size_t i = 0; i < stops.size(); ++i) {
        stops[i].color = stops[i].color.mixed(tint, dark ? darkMix[i] : light[i]);
    }
    return stops;
}

std::array<Color, 3> labelGradient(bool dark, const Color& tint) {
    const Color white = Color::white();
    const Color black = Color::black();
    if (dark) {
        return {tint.mixed(white, 0.55), tint.mixed(white, 0.15), tint.mixed(black, 0.25)};
    }
    return {tint.mixed(white, 0.25), tint.mixed(black, 0.25), tint.mixed(black, 0.5)};
}

Color labelShadow(bool dark, double progress) {
    return VelmoTheme::pressureColor(progress).mixed(Color::white(), 0.7).at(dark ? 0.3 : 0.55);
}

std::array<design::Shadow, 2> orbShadows() {
    return {{{kShadowBrown.at(0.1), 2.2, {0, 1.4}}, {kShadowBrown.at(0.14), 15, {0, 7}}}};
}

namespace {

constexpr double kRadius = kDiameter / 2;
// Names of the orb's soft drawings in the kit's shared blur cache.
constexpr double kHighlightTag = 9301;
constexpr double kShadeTag = 9302;

QPainterPath circle(double radius) {
    QPainterPath path;
    path.addEllipse(QPointF(0, 0), radius, radius);
    return path;
}

// A line of `width` inside the orb's edge.
QPainterPath innerStroke(double width) {
    return insideStroke(circle(kRadius - width / 2), width);
}

QColor q(const Color& c) {
    return c.toQColor();
}

// The face's own area, centred on the origin.
const QRectF kFace(-kRadius, -kRadius, kDiameter, kDiameter);

void paintBase(QPainter& p, const RingFaceLook& look) {
    const auto stops = faceStops(look.dark, tint(look.progress, look.hour));
    const QPointF centre(kFace.left() + 0.32 * kDiameter, kFace.top() + 0.28 * kDiameter);
    QRadialGradient g(centre, 70, centre, 2);
    for (const auto& s : stops) {
        g.setColorAt(s.location, q(s.color));
    }
    p.fillPath(circle(kRadius), g);
}

void paintSheen(QPainter& p, bool dark) {
    QLinearGradient g(kFace.topLeft(), kFace.bottomLeft());
    g.setColorAt(0, q(Color::white(dark ? 0.12 : 0.38)));
    g.setColorAt(0.45, q(Color::white(0)));
    g.setColorAt(1, q(Color::black(dark ? 0.24 : 0.07)));
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_Plus);
    p.fillPath(circle(kRadius), g);
    p.restore();
}

void paintHighlight(QPainter& p, design::BlurCache& blurs, bool dark) {
    const double peak = dark ? 0.08 : 0.72;
    const auto blurred =
        blurs.blurredDrawing({kHighlightTag, peak}, QRectF(-28, -11, 56, 22), 1.8 / 2,
                             p.device()->devicePixelRatioF(), [peak](QPainter& e) {
                                 QRadialGradient g(QPointF(0, 0), 28);
                                 g.setColorAt(0, q(Color::white(peak)));
                                 g.setColorAt(1, q(Color::white(0)));
                                 e.setPen(Qt::NoPen);
                                 e.setBrush(g);
                                 e.drawEllipse(QPointF(0, 0), 28, 11);
                             });
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_Plus);
    p.translate(-14, -22);
    p.rotate(-18);
    design::drawBlurred(p, blurred);
    p.restore();
}

void paintInnerShade(QPainter& p, design::BlurCache& blurs, bool dark) {
    const double bottom = dark ? 0.34 : 0.12;
    const auto blurred =
        blurs.blurredDrawing({kShadeTag, bottom}, kFace, 1.6 / 2, p.device()->devicePixelRatioF(),
                             [bottom](QPainter& e) {
                                 QLinearGradient g(kFace.topLeft(), kFace.bottomLeft());
                                 g.setColorAt(0, q(Color::clear()));
                                 g.setColorAt(0.55, q(Color::clear()));
                                 g.setColorAt(1, q(Color::black(bottom)));
                                 e.fillPath(innerStroke(2.6), g);
                             });
    design::drawBlurred(p, blurred);
}

void paintRims(QPainter& p, design::BlurCache& blurs, const RingFaceLook& look) {
    const bool dark = look.dark;
    p.fillPath(innerStroke(dark ? 1.2 : 0.6), q(Color::white(dark ? 0.72 : 0.95)));
    p.save();
    if (!dark) {
        p.setCompositionMode(QPainter::CompositionMode_Multiply);
    }
    design::drawShadow(p, blurs, innerStroke(0.5), {Color::black(dark ? 0.5 : 0.06), 0.4, {}});
    p.restore();
    if (look.aquaGlow > 0) {
        design::drawShadow(p, blurs, innerStroke(2), {VelmoTheme::aqua.at(look.aquaGlow), 1.2, {}});
    }
}

void paintLabel(QPainter& p, design::Kit& kit, const RingFaceLook& look, int logicalDpiY) {
    if (look.labelOpacity <= 0) {
        return;
    }
    const QFont font = kit.fonts.font(kLabelFace, kLabelPx, logicalDpiY);
    const QFontMetricsF fm(font);
    const QString word = QStringLiteral("Polish");
    const double width = fm.horizontalAdvance(word);
    const QRectF box(-width / 2, -fm.height() / 2, width, fm.height());
    QPainterPath text;
    text.addText(QPointF(box.left(), box.top() + fm.ascent()), font, word);

    const auto colours = labelGradient(look.dark, tint(look.progress, look.hour));
    QLinearGradient g(box.topLeft(), box.bottomLeft());
    g.setColorAt(0, q(colours[0]));
    g.setColorAt(0.5, q(colours[1]));
    g.setColorAt(1, q(colours[2]));
    p.save();
    p.setOpacity(p.opacity() * std::min(1.0, look.labelOpacity));
    design::drawShadow(p, kit.blurs, text,
                       {labelShadow(look.dark, look.progress), 0.6, QPointF(0, 0.5)});
    p.fillPath(text, g);
    p.restore();
}

} // namespace

void paint(QPainter& p, design::Kit& kit, const QRectF& face, const RingFaceLook& look,
           int logicalDpiY) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.translate(face.center());
    const QPainterPath orb = circle(kRadius);
    const auto shadows = orbShadows();
    design::drawShadow(p, kit.blurs, orb, shadows[1]);
    design::drawShadow(p, kit.blurs, orb, shadows[0]);
    paintBase(p, look);
    paintSheen(p, look.dark);
    paintHighlight(p, kit.blurs, look.dark);
    paintInnerShade(p, kit.blurs, look.dark);
    paintRims(p, kit.blurs, look);
    paintLabel(p, kit, look, logicalDpiY);
    p.restore();
}

} // namespace velmo::popover::ringface
