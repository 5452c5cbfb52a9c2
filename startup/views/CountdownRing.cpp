/*
 * Implements the countdown ring. The constructor ties every step of the animated value to a
 * repaint and fixes the widget at its size hint. setProgress ignores a repeated target and
 * otherwise animates linearly over 0.1 s toward it. The paint draws from the animated value, not
 * the target.
 */
#include "startup/views/CountdownRing.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace velmo::startup {

using design::Color;
using design::VelmoTheme;

CountdownRing::CountdownRing(design::Kit& kit, double progress, QWidget* parent)
    : KitWidget(kit, parent), target_(progress), shown_(kit.clock, progress) {
    shown_.setOnChange([this] { update(); });
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(sizeHint());
}

void CountdownRing::setProgress(double progress) {
    // A repeated value would restart the linear animation from wherever it stands, so an unchanged
    // target returns early.
    if (progress == target_) {
        return;
    }
    target_ = progress;
    shown_.animate(progress, design::Animation::linear(0.1));
}

void CountdownRing::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF circle = frameRect();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Color::white(0.15).toQColor(), 1.6));
    p.drawEllipse(circle);

    // Trimmed from the top, clockwise; a sliver is kept so the round caps leave a dot at 0.
    const double fraction = std::clamp(shown_.value(), 0.001, 1.0);
    QPainterPath arc;
    // Qt counts angles counter-clockwise from three o'clock, so 90 places the start at the top of
    // the circle.
    arc.arcMoveTo(circle, 90);
    // A negative sweep runs clockwise: with fraction 0.25 the arc spans -90 degrees, from twelve
    // to three o'clock.
    arc.arcTo(circle, 90, -360 * fraction);
    QPen pen(VelmoTheme::green.toQColor(), 1.8);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.drawPath(arc);
}

} // namespace velmo::startup
