/*
 * Capsule buttons sized to their title: InlineButton measures the title in Geist 11 plus padding
 * and fixes that size, paints a capsule and a centred title under the press transform, and asks
 * each subclass for the fill and title colours. The quiet variant fades its fill in with hover;
 * the prominent one keeps a fill that firms up as hover rises.
 */
#include "popover/views/InlineButtons.h"

#include "design/Paint.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace velmo::popover {

using design::Animation;
using design::Color;
using design::VelmoTheme;

namespace {

PressStyle inlinePress() {
    // Scales to 0.97 when pressed, easing out over 0.1 s.
    return {0.97, 0, Animation::easeOut(0.1)};
}

} // namespace

InlineButton::InlineButton(design::Kit& kit, QString title, design::Weight weight, double padH,
                           std::function<void()> action, QWidget* parent)
    : PopoverButton(kit, inlinePress(), Animation::easeOut(0.15), std::move(action), parent),
      title_(std::move(title)), weight_(weight), padH_(padH) {
    // The size is fixed once from title, weight and padding, since none of these change after
    // construction.
    setFixedSize(sizeHint());
}

QSize InlineButton::frameSize() const {
    const QFontMetricsF fm(geist(11, weight_));
    // A title 40 wide with padH 10 gives 60 across; the height is the font's line height plus 4
    // above and below.
    return {static_cast<int>(std::ceil(fm.horizontalAdvance(title_) + 2 * padH_)),
            static_cast<int>(std::ceil(fm.height() + 2 * kPadV))};
}

QString InlineButton::accessibleName() const {
    const QString name = PopoverButton::accessibleName();
    // Falls back to the title when no accessible name has been set.
    return name.isEmpty() ? title_ : name;
}

void InlineButton::lookChanged() {
    update();
}

void InlineButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = frameRect();
    // The press scale is applied about the frame's centre and combined with the painter's existing
    // transform.
    p.setTransform(pressMotion().transform(frame.center()), true);
    // Clamped so the colour maths always sees a progress within 0…1.
    const double hover = std::clamp(hoverProgress(), 0.0, 1.0);
    const Color fill = fillColor(hover);
    // A fully transparent fill is skipped, as for the quiet button at rest.
    if (fill.a > 0) {
        p.fillPath(design::capsule(frame), fill.toQColor());
    }
    p.setFont(geist(11, weight_));
    p.setPen(titleColor().toQColor());
    p.drawText(frame, Qt::AlignCenter | Qt::TextSingleLine, title_);
}

InlineQuietButton::InlineQuietButton(design::Kit& kit, QString title, std::function<void()> action,
                                     QWidget* parent)
    : InlineButton(kit, std::move(title), design::Weight::medium, 10, std::move(action), parent) {}

Color InlineQuietButton::fillColor(double hover) const {
    const Color hovered = isDark() ? Color::white(0.1) : VelmoTheme::glassEdge;
    // The hover colour is faded by the hover progress, so the fill appears only as the pointer
    // arrives.
    return hovered.faded(hover);
}

Color InlineQuietButton::titleColor() const {
    return isDark() ? Color::white(0.66) : VelmoTheme::inkSecondary;
}

InlineProminentButton::InlineProminentButton(design::Kit& kit, QString title,
                                             std::function<void()> action, QWidget* parent)
    : InlineButton(kit, std::move(title), design::Weight::semibold, 12, std::move(action), parent) {
}

Color InlineProminentButton::fillColor(double hover) const {
    const Color base =
        isDark() ? Color::srgb(0.91, 0.875, 0.816) : Color::srgb(0.227, 0.184, 0.141);
    // The value passed to at runs from 0.85 unhovered to 1 fully hovered; halfway gives 0.925.
    return base.at(0.85 + 0.15 * hover);
}

Color InlineProminentButton::titleColor() const {
    return Color::white();
}

} // namespace velmo::popover
