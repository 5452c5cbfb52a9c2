#include "design/GlassPillButton.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QRadialGradient>
#include <cmath>

namespace velmo::design {

GlassPillButton::GlassPillButton(Kit& kit, QString title, std::function<void()> action,
                                 QWidget* parent)
    : KitWidget(kit, parent), title_(std::move(title)), action_(std::move(action)),
      hover_(kit.clock, 0), press_(*this, PressBehaviour::frameCapsule(*this), [this] {
          if (action_) {
              action_();
          }
      }) {
    hover_.setOnChange([this] { update(); });
    setAttribute(Qt::WA_Hover);
    setFixedSize(sizeHint());
}

QSize GlassPillButton::frameSize() const {
    const QFontMetricsF fm(geist(12, Weight::medium));
    return {static_cast<int>(std::ceil(fm.horizontalAdvance(title_) + 2 * kPadH)),
            static_cast<int>(std::ceil(fm.height() + 2 * kPadV))};
}

QSize GlassPillButton::sizeHint() const {
    return frameSize().grownBy(bleed());
}

void GlassPillButton::setTitle(QString title) {
    title_ = std::move(title);
    setFixedSize(sizeHint());
    update();
}

void GlassPillButton::lookChanged() {
    update();
}

void GlassPillButton::setHovered(bool hovered) {
    if (hovered == hovered_) {
        return;
    }
    hovered_ = hovered;
    hover_.animate(hovered ? 1.0 : 0.0, Animation::easeOut(0.18));
}

void GlassPillButton::setAccessibleTexts(QString name, QString hint) {
    name_ = std::move(name);
    hint_ = std::move(hint);
}

void GlassPillButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = frameRect();
    const bool dark = isDark();
    const double h = std::clamp(hover_.value(), 0.0, 1.0);
    const QPainterPath shape = capsule(frame);

    // The shadow is cast by the fill: opaque in the light look, a faint glass in the dark one
    // (about 6 % over the pill, from its radial gradient).
    const Color shadowColor = dark ? Color::black(0.35 * 0.06) : Color::black(0.1);
    drawShadow(p, kit().blurs, shape, {shadowColor, 3 + 3 * h, {0, 1.5 + 1.5 * h}});
    QRadialGradient fill(frame.left() + 0.32 * frame.width(), frame.top() + 0.28 * frame.height(),
                         40);
    if (dark) {
        fill.setColorAt(0, Color::white(0.12 + 0.04 * h).toQColor());
        fill.setColorAt(0.5, Color::white(0.05).toQColor());
        fill.setColorAt(1, Color::white(0.02).toQColor());
    } else {
        fill.setColorAt(0, Color::white().toQColor());
        fill.setColorAt(0.5, Color::srgb(0.976, 0.973, 0.966).toQColor());
        fill.setColorAt(1, Color::srgb(0.918, 0.914, 0.902).toQColor());
    }
    p.fillPath(shape, fill);
    strokePath(p, capsule(frame.adjusted(0.25, 0.25, -0.25, -0.25)), 0.5,
               (dark ? Color::white(0.22) : Color::black(0.18)).toQColor());

    p.setFont(geist(12, Weight::medium));
    p.setPen((dark ? Color::srgb(0.91, 0.875, 0.816) : VelmoTheme::ink).toQColor());
    p.drawText(frame, Qt::AlignCenter, title_);

    if (hasFocus()) {
        strokePath(p, capsule(frame.adjusted(-1.5, -1.5, 1.5, 1.5)), 1.5,
                   (dark ? VelmoTheme::mintPale : VelmoTheme::tealDeep).at(0.7).toQColor());
    }
}

} // namespace velmo::design
