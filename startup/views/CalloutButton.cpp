/*
 * A small rounded text button in two styles: primary (teal fill, white text, no border) or
 * secondary (translucent white fill with a hairline). Its fill moves between two shades as the
 * pointer hovers. setHovered animates hover_ over 0.15 s, and hover_'s change callback repaints,
 * so each paint reads the in-between value. A press anywhere in the widget runs the action.
 */
#include "startup/views/CalloutButton.h"

#include "design/Paint.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace velmo::startup {

using design::Color;
using design::VelmoTheme;
using design::Weight;

namespace {
constexpr double kPx = 11.5;
constexpr double kPadH = 11;
constexpr double kPadV = 5;
} // namespace

CalloutButton::CalloutButton(design::Kit& kit, QString title, Style style,
                             std::function<void()> action, QWidget* parent)
    : KitWidget(kit, parent), title_(std::move(title)), style_(style), action_(std::move(action)),
      hover_(kit.clock, 0), press_(*this, design::PressBehaviour::wholeWidget(*this), [this] {
          // A button built without an action does nothing when pressed.
          if (action_) {
              action_();
          }
      }) {
    hover_.setOnChange([this] { update(); });
    // Asks Qt to deliver hover events to this widget.
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Fixed to the title's size, so the layout neither stretches nor shrinks it.
    setFixedSize(sizeHint());
}

QSize CalloutButton::sizeHint() const {
    const QFontMetricsF fm(geist(kPx, Weight::medium));
    // Title advance plus 11 on each side, by line height plus 5 above and below, each rounded up.
    return {static_cast<int>(std::ceil(fm.horizontalAdvance(title_) + 2 * kPadH)),
            static_cast<int>(std::ceil(fm.height() + 2 * kPadV))};
}

void CalloutButton::setHovered(bool hovered) {
    // A repeated state does not restart the animation.
    if (hovered == hovered_) {
        return;
    }
    hovered_ = hovered;
    hover_.animate(hovered ? 1.0 : 0.0, design::Animation::easeOut(0.15));
}

Color CalloutButton::fillColor() const {
    // Clamped so the lerp always stays between the resting and hovered shades.
    const double h = std::clamp(hover_.value(), 0.0, 1.0);
    if (style_ == Style::primary) {
        return VelmoTheme::teal.lerp(VelmoTheme::tealDeep, h);
    }
    return isDark() ? Color::white(0.05).lerp(Color::white(0.10), h)
                    : Color::white(0.60).lerp(Color::white(0.95), h);
}

Color CalloutButton::borderColor() const {
    if (style_ == Style::primary) {
        return Color::clear();
    }
    return isDark() ? Color::white(0.16) : Color::black(0.12);
}

Color CalloutButton::textColor() const {
    if (style_ == Style::primary) {
        return Color::white();
    }
    return isDark() ? Color::white(0.82) : VelmoTheme::ink;
}

void CalloutButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(rect());
    p.fillPath(design::continuousRoundedRect(frame, kRadius), fillColor().toQColor());
    // The primary style's clear border has zero alpha, so no stroke is drawn for it.
    if (const Color border = borderColor(); border.a > 0) {
        design::strokePath(
            p,
            design::continuousRoundedRect(frame.adjusted(0.25, 0.25, -0.25, -0.25), kRadius - 0.25),
            0.5, border.toQColor());
    }
    p.setFont(geist(kPx, Weight::medium));
    p.setPen(textColor().toQColor());
    p.drawText(frame, Qt::AlignCenter, title_);
    if (hasFocus()) {
        // The ring is inset by 0.75 so the 1.5-wide stroke stays inside the widget, which has no
        // bleed margins.
        design::strokePath(
            p, design::continuousRoundedRect(frame.adjusted(0.75, 0.75, -0.75, -0.75), kRadius),
            1.5, (isDark() ? VelmoTheme::mintPale : VelmoTheme::tealDeep).at(0.7).toQColor());
    }
}

} // namespace velmo::startup
