#include "design/QuitButton.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace velmo::design {

QuitButton::QuitButton(Kit& kit, QString title, std::function<void()> action, QWidget* parent)
    : KitWidget(kit, parent), title_(std::move(title)), action_(std::move(action)),
      press_(*this, PressBehaviour::wholeWidget(*this), [this] {
          if (action_) {
              action_();
          }
      }) {
    setAttribute(Qt::WA_Hover);
    setFixedSize(sizeHint());
}

QSize QuitButton::sizeHint() const {
    // Two points more than the capsule: one on each side for the stroke and the focus ring.
    const QFontMetricsF fm(geist(12, Weight::medium));
    return {static_cast<int>(std::ceil(fm.horizontalAdvance(title_) + 2 * kPadH)) + 2,
            static_cast<int>(std::ceil(fm.height() + 2 * kPadV)) + 2};
}

void QuitButton::setHovered(bool hovered) {
    hovered_ = hovered;
    update();
}

Color QuitButton::borderColor() const {
    if (isDark()) {
        return Color::white(hovered_ ? 0.22 : 0.14);
    }
    return hovered_ ? VelmoTheme::inkFaint : VelmoTheme::warmShadow;
}

void QuitButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = isDark();
    // One point of room so the stroke and the focus ring stay inside the widget.
    const QRectF frame = press_.scaled(QRectF(rect()).adjusted(1, 1, -1, -1), kPressedScale);
    const double fillAlpha = dark ? (hovered_ ? 0.08 : 0.04) : (hovered_ ? 0.7 : 0.42);
    p.fillPath(capsule(frame), Color::white(fillAlpha).toQColor());
    strokePath(p, capsule(frame.adjusted(0.3, 0.3, -0.3, -0.3)), 0.6, borderColor().toQColor());
    const Color text = dark ? Color::grey(hovered_ ? 0.95 : 0.72)
                            : (hovered_ ? VelmoTheme::ink : VelmoTheme::inkMuted);
    QFont f = geist(12, Weight::medium);
    f.setPointSizeF(f.pointSizeF() * press_.scale(kPressedScale));
    p.setFont(f);
    p.setPen(text.toQColor());
    p.drawText(frame, Qt::AlignCenter, title_);
    if (hasFocus()) {
        strokePath(p, capsule(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75)), 1.5,
                   (dark ? VelmoTheme::mintPale : VelmoTheme::tealDeep).at(0.7).toQColor());
    }
}

} // namespace velmo::design
