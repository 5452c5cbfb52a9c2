/*
 * Sizes and paints the two onboarding buttons. Each takes a fixed size from its title's width in
 * medium 12 pt type plus padding, grown by its bleed. Each hands presses to a PressBehaviour that
 * accepts only points inside the frame and then runs the action. The primary paints a teal
 * gradient with a shadow and fades and disables itself when dimmed. The secondary paints a pale or
 * faint white fill and runs its action on every accepted press. Both draw a focus ring only after
 * keyboard focus.
 */
#include "windows/onboarding/OnboardingButtons.h"

#include "windows/common/OnboardingDrawing.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <cmath>

namespace velmo::windows {

using design::Color;
using design::VelmoTheme;
using design::Weight;

namespace {

// What a press shows on a plain button: the label fades a little while held.
constexpr double kPressedOpacity = 0.8;

// Rounds up so the title never clips: an 80.3 px advance with padding 18 and a 15.6 px line height
// with padding 8 give ceil(116.3) × ceil(31.6) = 117 × 32.
QSize paddedSize(const QFont& font, const QString& title, double padH, double padV) {
    const QFontMetricsF fm(font);
    return {static_cast<int>(std::ceil(fm.horizontalAdvance(title) + 2 * padH)),
            static_cast<int>(std::ceil(fm.height() + 2 * padV))};
}

QPainterPath roundedFrame(const QRectF& frame) {
    return design::continuousRoundedRect(frame, PrimaryButton::kCornerRadius);
}

} // namespace

// Only Tab and Backtab count; a mouse click or any other reason gives no ring.
bool focusRingFor(const QFocusEvent& event) {
    return event.reason() == Qt::TabFocusReason || event.reason() == Qt::BacktabFocusReason;
}

PrimaryButton::PrimaryButton(design::Kit& kit, QString title, std::function<void()> action,
                             Padding padding, QWidget* parent)
    : KitWidget(kit, parent), title_(std::move(title)), action_(std::move(action)),
      padding_(padding),
      press_(
          *this, [this](const QPointF& pos) { return frameRect().contains(pos); },
          [this] {
              // This enabled check is what makes a dimmed button ignore presses, since setDimmed
              // disables it.
              if (isEnabled() && action_) {
                  action_();
              }
          }) {
    setFixedSize(sizeHint());
}

design::Shadow PrimaryButton::shadow() const {
    return {VelmoTheme::tealDeep.at(dimmed_ ? 0 : 0.28), 6, {0, 2}};
}

QMargins PrimaryButton::bleed() const {
    // Room for the full shadow, dimmed or not, so dimming never moves the button.
    const int reach = static_cast<int>(design::shadowReach({VelmoTheme::tealDeep, 6, {0, 2}}));
    return {reach, reach, reach, reach};
}

QSize PrimaryButton::frameSize() const {
    return paddedSize(geist(12, Weight::medium), title_, padding_.horizontal, padding_.vertical);
}

void PrimaryButton::setDimmed(bool dimmed) {
    // An unchanged value returns at once, so repeated calls from contentChanged cost no repaint.
    if (dimmed == dimmed_) {
        return;
    }
    dimmed_ = dimmed;
    setEnabled(!dimmed);
    update();
}

void PrimaryButton::setAccessibleTexts(QString name, QString hint) {
    name_ = std::move(name);
    hint_ = std::move(hint);
}

void PrimaryButton::focusInEvent(QFocusEvent* event) {
    ringed_ = focusRingFor(*event);
    update();
}

void PrimaryButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = frameRect();
    const QPainterPath shape = roundedFrame(frame);
    // Dimming and pressing multiply: 0.8 while pressed, 0.55 when dimmed, 0.44 if both.
    p.setOpacity((dimmed_ ? kDimmedOpacity : 1.0) * (pressed() ? kPressedOpacity : 1.0));
    design::drawShadow(p, kit().blurs, shape, shadow());
    QLinearGradient fill(frame.topLeft(), frame.bottomLeft());
    fill.setColorAt(0, VelmoTheme::tealDeep.toQColor());
    fill.setColorAt(1, VelmoTheme::teal.toQColor());
    p.fillPath(shape, fill);
    strokeInside(p, frame, PrimaryButton::kCornerRadius, 0.5, Color::white(0.24).toQColor());
    p.setFont(geist(12, Weight::medium));
    p.setPen(Color::white().toQColor());
    p.drawText(frame, Qt::AlignCenter, title_);
    if (hasFocus() && ringed_) {
        // The ring is drawn at full opacity so dimming or a press never fades it.
        p.setOpacity(1);
        drawFocusRing(p, frame, PrimaryButton::kCornerRadius, isDark());
    }
}

SecondaryButton::SecondaryButton(design::Kit& kit, QString title, std::function<void()> action,
                                 QWidget* parent)
    : KitWidget(kit, parent), title_(std::move(title)), action_(std::move(action)),
      press_(
          *this, [this](const QPointF& pos) { return frameRect().contains(pos); },
          [this] {
              // Unlike the primary, there is no enabled check: the action runs on every accepted
              // press.
              if (action_) {
                  action_();
              }
          }) {
    setFixedSize(sizeHint());
}

QSize SecondaryButton::frameSize() const {
    return paddedSize(geist(12, Weight::medium), title_, kPadH, kPadV);
}

Color SecondaryButton::titleColor() const {
    return isDark() ? Color::white(0.78) : VelmoTheme::inkSecondary;
}

void SecondaryButton::focusInEvent(QFocusEvent* event) {
    ringed_ = focusRingFor(*event);
    update();
}

void SecondaryButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = isDark();
    const QRectF frame = frameRect();
    p.setOpacity(pressed() ? kPressedOpacity : 1.0);
    // The fill is 6% white in the dark look and 65% in the light one, with a matching faint
    // border.
    p.fillPath(roundedFrame(frame), Color::white(dark ? 0.06 : 0.65).toQColor());
    strokeInside(p, frame, PrimaryButton::kCornerRadius, 0.5,
                 (dark ? Color::white(0.14) : Color::black(0.1)).toQColor());
    p.setFont(geist(12, Weight::medium));
    p.setPen(titleColor().toQColor());
    p.drawText(frame, Qt::AlignCenter, title_);
    if (hasFocus() && ringed_) {
        p.setOpacity(1);
        drawFocusRing(p, frame, PrimaryButton::kCornerRadius, dark);
    }
}

} // namespace velmo::windows
