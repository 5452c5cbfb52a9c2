#include "design/GlassToggle.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>

namespace velmo::design {

GlassToggle::GlassToggle(Kit& kit, bool isOn, Metrics metrics, QWidget* parent)
    : KitWidget(kit, parent), on_(isOn), metrics_(metrics), progress_(kit.clock, isOn ? 1.0 : 0.0),
      press_(*this, PressBehaviour::frameCapsule(*this), [this] { toggleByUser(); }) {
    progress_.setOnChange([this] { update(); });
    setFixedSize(sizeHint());
}

QSize GlassToggle::sizeHint() const {
    return QSize(static_cast<int>(std::ceil(metrics_.width)),
                 static_cast<int>(std::ceil(metrics_.height)))
        .grownBy(bleed());
}

void GlassToggle::setOn(bool on) {
    if (on == on_) {
        return;
    }
    on_ = on;
    progress_.animate(on ? 1.0 : 0.0, changeAnimation());
    notifyAccessibleChange(QAccessible::StateChanged);
    update();
}

double GlassToggle::knobOffset() const {
    const double off = metrics_.inset;
    const double on = metrics_.width - metrics_.knob - metrics_.inset;
    return off + (on - off) * progress_.value();
}

void GlassToggle::setAccessibleTexts(QString name, QString hint) {
    name_ = std::move(name);
    hint_ = std::move(hint);
}

QString GlassToggle::accessibleValue() const {
    return on_ ? QStringLiteral("On") : QStringLiteral("Off");
}

void GlassToggle::toggleByUser() {
    // The tap's own spring (0.26 s) is overridden by the change animation every change gets,
    // the same as the value changing from outside.
    setOn(!on_);
    if (onToggled_) {
        onToggled_(on_);
    }
}

void GlassToggle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = frameRect();
    const double t = std::clamp(progress_.value(), 0.0, 1.0);
    const bool dark = isDark();

    // Track: off and on looks blended by the knob's progress, so colour moves with the knob.
    const Color onTop = Color::srgb(0.82, 0.918, 0.858);
    const Color onBottom = VelmoTheme::mintPale;
    const Color offTop = dark ? Color::white(0.08) : Color::srgb(0.91, 0.906, 0.894);
    const Color offBottom = dark ? Color::white(0.05) : Color::srgb(0.835, 0.831, 0.82);
    const Color strokeOn = VelmoTheme::tealDeep.at(0.45);
    const Color strokeOff = dark ? Color::white(0.1) : Color::black(0.12);
    const QPainterPath track = capsule(frame);
    drawShadow(p, kit().blurs, track, {VelmoTheme::mintPale.at(0.36 * t), 2, {0, 1}});
    QLinearGradient fill(frame.topLeft(), frame.bottomLeft());
    fill.setColorAt(0, offTop.lerp(onTop, t).toQColor());
    fill.setColorAt(1, offBottom.lerp(onBottom, t).toQColor());
    p.fillPath(track, fill);
    strokePath(p, capsule(frame.adjusted(0.25, 0.25, -0.25, -0.25)), 0.5,
               strokeOff.lerp(strokeOn, t).toQColor());

    // Knob.
    const double d = metrics_.knob;
    const QPointF centre(frame.left() + knobOffset() + d / 2, frame.center().y());
    const QRectF k = press_.scaled(QRectF(centre.x() - d / 2, centre.y() - d / 2, d, d),
                                   metrics_.pressedKnobScale);
    QPainterPath knob;
    knob.addEllipse(k);
    drawShadow(p, kit().blurs, knob, {Color::black(0.16), 1.2, {0, 0.6}});
    QRadialGradient kg(k.left() + 0.32 * k.width(), k.top() + 0.28 * k.width(), k.width());
    kg.setColorAt(0, Color::white().toQColor());
    kg.setColorAt(0.5, Color::srgb(0.97, 0.968, 0.962).toQColor());
    kg.setColorAt(1, Color::srgb(0.91, 0.906, 0.894).toQColor());
    p.fillPath(knob, kg);
    QPainterPath ring1;
    ring1.addEllipse(k.adjusted(0.25, 0.25, -0.25, -0.25));
    strokePath(p, ring1, 0.5, Color::white(0.85).toQColor());
    QPainterPath ring2;
    ring2.addEllipse(k.adjusted(0.15, 0.15, -0.15, -0.15));
    strokePath(p, ring2, 0.3, Color::black(0.14).toQColor());

    if (hasFocus()) {
        strokePath(p, capsule(frame.adjusted(-1.5, -1.5, 1.5, 1.5)), 1.5,
                   (dark ? VelmoTheme::mintPale : VelmoTheme::tealDeep).at(0.7).toQColor());
    }
}

} // namespace velmo::design
