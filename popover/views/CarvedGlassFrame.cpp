#include "popover/views/CarvedGlassFrame.h"

#include "design/Paint.h"
#include "popover/views/InsideStroke.h"

#include <QLinearGradient>
#include <QPainter>
#include <algorithm>

namespace velmo::popover {

using design::Color;

namespace {

// A line inside the edge of a rounded rectangle of `radius`: the shape is inset by half the
// line, its corners with it, so the line keeps to the shape.
QPainterPath roundedInsideStroke(const QRectF& rect, double radius, double width) {
    const double h = width / 2;
    return insideStroke(
        design::continuousRoundedRect(rect.adjusted(h, h, -h, -h), std::max(0.0, radius - h)),
        width);
}

// A linear gradient between two unit points of `rect`.
QLinearGradient unitGradient(const QRectF& rect, QPointF from, QPointF to) {
    auto at = [&](QPointF u) {
        return QPointF(rect.left() + u.x() * rect.width(), rect.top() + u.y() * rect.height());
    };
    return QLinearGradient(at(from), at(to));
}

} // namespace

CarvedGlassFrame::CarvedGlassFrame(design::Kit& kit, double outerRadius, double inset,
                                   QWidget* parent)
    : KitWidget(kit, parent), outerRadius_(outerRadius), inset_(inset) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void CarvedGlassFrame::setStateColor(const Color& color) {
    // A change finer than 8 bits draws the same pixels.
    const bool same = color.toQColor().rgba() == stateColor_.toQColor().rgba();
    stateColor_ = color;
    if (!same) {
        update();
    }
}

void CarvedGlassFrame::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = isDark();
    const double r = outerRadius_;
    const QRectF outer = QRectF(rect());

    // The outer border.
    p.fillPath(roundedInsideStroke(outer, r, 0.5),
               (dark ? Color::white(0.1) : Color::black(0.09)).toQColor());

    // The pane of glass, all of its layers of the frame's own radius.
    const QRectF pane = outer.adjusted(inset_, inset_, -inset_, -inset_);
    const QPainterPath paneShape = design::continuousRoundedRect(pane, r);
    const double a = dark ? 0.04 : 0.22;
    const double b = dark ? 0.05 : 0.13;

    QLinearGradient sheen = unitGradient(pane, {0.5, 0}, {0.5, 0.55});
    sheen.setColorAt(0, Color::white(a).toQColor());
    sheen.setColorAt(1, Color::white(0).toQColor());
    p.fillPath(paneShape, sheen);

    p.save();
    p.setCompositionMode(QPainter::CompositionMode_Plus);
    QLinearGradient topLight = unitGradient(pane, {0.05, 0}, {0.6, 0.55});
    topLight.setColorAt(0, Color::white(b).toQColor());
    topLight.setColorAt(0.45, Color::white(0).toQColor());
    p.fillPath(paneShape, topLight);
    QLinearGradient bottomLight = unitGradient(pane, {0.5, 0.6}, {1, 1});
    bottomLight.setColorAt(0, Color::white(0).toQColor());
    bottomLight.setColorAt(1, Color::white(b).toQColor());
    p.fillPath(paneShape, bottomLight);
    p.restore();

    // The rim, lit from above.
    QLinearGradient rim = unitGradient(pane, {0.5, 0}, {0.5, 1});
    rim.setColorAt(0, (dark ? Color::white(0.22) : Color::white(0.92)).toQColor());
    rim.setColorAt(0.5, (dark ? Color::white(0.05) : Color::white(0.22)).toQColor());
    rim.setColorAt(1, (dark ? Color::black(0.32) : Color::srgb(0.32, 0.22, 0.1, 0.18)).toQColor());
    p.fillPath(roundedInsideStroke(pane, r, 0.8), rim);

    if (stateColor_.a <= 0) {
        return;
    }
    // The state colour: a soft line that adds light, then a crisp one just inside the rim.
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_Plus);
    design::drawShadow(p, kit().blurs, roundedInsideStroke(pane, r, 1.4),
                       {stateColor_.at(stateColor_.a * (dark ? 0.45 : 0.30)), 2.4, {0, 0}});
    p.restore();
    const QRectF crisp = pane.adjusted(0.4, 0.4, -0.4, -0.4);
    p.fillPath(roundedInsideStroke(crisp, r - 0.4, 0.5),
               stateColor_.at(stateColor_.a * (dark ? 0.55 : 0.38)).toQColor());
}

} // namespace velmo::popover
