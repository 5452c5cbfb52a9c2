/*
 * Three painted controls for the crash-report window: a disclosure row, a checkbox, and the two
 * action buttons. Each owns a PressBehaviour that turns a press into its action: the toggle
 * callback, flipping the check, or the button's action. Every paint reads pressed() to dim the
 * whole control to 0.8 opacity. Sizes come from Geist font metrics plus fixed padding. The
 * checkbox and buttons grow their frames by bleed() for the focus ring and shadow, and each
 * control draws its ring last at full opacity when it has focus.
 */
#include "windows/crashreport/CrashReportControls.h"

#include "design/LetterpressText.h"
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

// What a press shows on these buttons: the whole fades a little while held.
constexpr double kPressedOpacity = 0.8;

QPainterPath rounded(const QRectF& frame, double radius) {
    return design::continuousRoundedRect(frame, radius);
}

// Rounding up means a fractional text width never gives a size narrower than the text.
int ceilInt(double v) {
    return static_cast<int>(std::ceil(v));
}

} // namespace

// --- ReportDisclosure

ReportDisclosure::ReportDisclosure(design::Kit& kit, QString summary, std::function<void()> toggle,
                                   QWidget* parent)
    : KitWidget(kit, parent), summary_(std::move(summary)),
      press_(
          *this, [this](const QPointF& pos) { return frameRect().contains(pos); },
          std::move(toggle)) {}

void ReportDisclosure::setExpanded(bool expanded) {
    // An unchanged state sends no repaint and no accessibility events.
    if (expanded == expanded_) {
        return;
    }
    expanded_ = expanded;
    update();
    // Both the name and the value depend on expanded_, so assistive clients are told of both.
    notifyAccessibleChange(QAccessible::NameChanged);
    notifyAccessibleChange(QAccessible::ValueChanged);
}

QString ReportDisclosure::label() const {
    return expanded_ ? QStringLiteral("Hide report") : QStringLiteral("View report");
}

QString ReportDisclosure::accessibleName() const {
    return expanded_ ? QStringLiteral("Hide crash report") : QStringLiteral("View crash report");
}

QString ReportDisclosure::accessibleValue() const {
    // For example, a collapsed row with the summary "Segfault in sync" reads "Segfault in sync.
    // Currently collapsed".
    return summary_ + QStringLiteral(". Currently ") +
           (expanded_ ? QStringLiteral("expanded") : QStringLiteral("collapsed"));
}

QString ReportDisclosure::accessibleHint() const {
    return expanded_ ? QStringLiteral("Collapses the report detail")
                     : QStringLiteral("Expands the full crash report text");
}

double ReportDisclosure::frameHeight() const {
    // The row fits the tallest of the label line, the summary line and the chevron glyph, adds the
    // vertical padding above and below, and rounds up.
    const double line = std::max({QFontMetricsF(geist(12, Weight::medium)).height(),
                                  QFontMetricsF(geist(11, Weight::regular)).height(),
                                  design::IconBook::glyphSide(kChevronPx)});
    return std::ceil(line + 2 * kPadV);
}

QRectF ReportDisclosure::summaryRect() const {
    const QRectF content = frameRect().adjusted(kPadH, kPadV, -kPadH, -kPadV);
    // Both labels are measured, so the summary keeps its place when the label changes.
    const QFontMetricsF fm(geist(12, Weight::medium));
    const double labelWidth = std::max(fm.horizontalAdvance(QStringLiteral("View report")),
                                       fm.horizontalAdvance(QStringLiteral("Hide report")));
    // The summary begins after the chevron column, the spacing, the wider label and a 16px gap. It
    // gets the rest of the content width, never less than zero.
    const double left = content.left() + kChevronFrame + kSpacing + labelWidth + kSummaryGap;
    return {left, content.top(), std::max(0.0, content.right() - left), content.height()};
}

QString ReportDisclosure::shownSummary() const {
    const QRectF r = summaryRect();
    // Eliding at the right keeps the start of the summary visible; the result is drawn
    // right-aligned in the same rect.
    return QFontMetricsF(geist(11, Weight::regular))
        .elidedText(summary_, Qt::ElideRight, r.width());
}

void ReportDisclosure::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const bool dark = isDark();
    const QRectF frame = frameRect();
    // The dimming covers everything drawn after it, until the focus ring resets the opacity.
    p.setOpacity(pressed() ? kPressedOpacity : 1.0);
    p.fillPath(rounded(frame, kCornerRadius),
               (dark ? Color::white(0.04) : Color::black(0.025)).toQColor());
    // This is a 0.5 hairline kept inside the frame, so the border does not widen the row.
    strokeInside(p, frame, kCornerRadius, 0.5,
                 (dark ? Color::white(0.1) : Color::black(0.07)).toQColor());

    const QRectF content = frame.adjusted(kPadH, kPadV, -kPadH, -kPadV);
    const Color foreground = dark ? Color::white(0.85) : VelmoTheme::ink;
    // The chevron is centred in its 12px column, a little wider than the 10px glyph size.
    drawSymbol(p, kit(), chevron(), Weight::semibold, kChevronPx, foreground,
               {content.left() + kChevronFrame / 2, content.center().y()}, devicePixelRatioF());
    p.setFont(geist(12, Weight::medium));
    p.setPen(foreground.toQColor());
    const double labelLeft = content.left() + kChevronFrame + kSpacing;
    p.drawText(QRectF(labelLeft, content.top(), content.right() - labelLeft, content.height()),
               Qt::AlignLeft | Qt::AlignVCenter, label());

    p.setFont(geist(11, Weight::regular));
    p.setPen((dark ? Color::white(0.45) : VelmoTheme::inkMuted).toQColor());
    p.drawText(summaryRect(), Qt::AlignRight | Qt::AlignVCenter, shownSummary());
    if (hasFocus()) {
        // The opacity is reset, so the ring keeps full strength even while the row is held.
        p.setOpacity(1);
        drawFocusRing(p, frame, kCornerRadius, dark);
    }
}

// --- ReportCheckbox

ReportCheckbox::ReportCheckbox(design::Kit& kit, QString label, QWidget* parent)
    : KitWidget(kit, parent), label_(std::move(label)),
      press_(*this, design::PressBehaviour::wholeWidget(*this), [this] { setChecked(!checked_); }) {
    // The size is fixed at the hint measured from the label, so a layout can neither stretch nor
    // squeeze the checkbox.
    setFixedSize(sizeHint());
}

void ReportCheckbox::setChecked(bool checked) {
    if (checked == checked_) {
        return;
    }
    checked_ = checked;
    update();
    // The state event is built only when an assistive client is active; it marks only the checked
    // state as changed.
    if (QAccessible::isActive()) {
        QAccessible::State changed;
        changed.checked = true;
        QAccessibleStateChangeEvent e(this, changed);
        QAccessible::updateAccessibility(&e);
    }
}

Color ReportCheckbox::labelColor() const {
    return isDark() ? Color::white(0.55) : VelmoTheme::inkMuted;
}

QSize ReportCheckbox::sizeHint() const {
    const QFontMetricsF fm(geist(kLabelPx, Weight::regular));
    // Width is box, gap and label advance; height is the taller of the box and the text line. For
    // example, a 100px label gives 14 + 7 + 100 = 121, and the 3px bleed on each side makes 127.
    const QSize frame(ceilInt(kBox + kGap + fm.horizontalAdvance(label_)),
                      ceilInt(std::max(kBox, fm.height())));
    return frame.grownBy(bleed());
}

void ReportCheckbox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = isDark();
    const QRectF frame = frameRect();
    // The box is centred vertically on the frame, which lines it up with the label.
    const QRectF box(frame.left(), frame.center().y() - kBox / 2, kBox, kBox);
    constexpr double radius = 3.5;
    p.setOpacity(press_.pressed() ? kPressedOpacity : 1.0);
    if (checked_) {
        const Color accent = dark ? VelmoTheme::teal : VelmoTheme::tealDeep;
        p.fillPath(rounded(box, radius), accent.toQColor());
        QPainterPath tick;
        // The tick's points are offsets inside the box, placed for its 14px side.
        tick.moveTo(box.left() + 3.5, box.top() + 7.3);
        tick.lineTo(box.left() + 6.0, box.top() + 9.8);
        tick.lineTo(box.left() + 10.6, box.top() + 4.4);
        p.setPen(QPen(Qt::white, 1.7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(tick);
    } else {
        // Unchecked, the box is a plain fill with a 1px border stroked inside its edge.
        p.fillPath(rounded(box, radius), (dark ? Color::white(0.08) : Color::white()).toQColor());
        strokeInside(p, box, radius, 1,
                     (dark ? Color::white(0.32) : Color::black(0.28)).toQColor());
    }
    p.setFont(geist(kLabelPx, Weight::regular));
    p.setPen(labelColor().toQColor());
    // The label starts after the box and the gap, sharing the frame's vertical centre.
    p.drawText(frame.adjusted(kBox + kGap, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, label_);
    if (hasFocus()) {
        p.setOpacity(1);
        // The ring surrounds only the box, not the label.
        drawFocusRing(p, box, radius, dark);
    }
}

// --- ReportButton

ReportButton::ReportButton(design::Kit& kit, Kind kind, std::function<void()> action,
                           QWidget* parent)
    : KitWidget(kit, parent), kind_(kind), action_(std::move(action)),
      press_(
          *this, [this](const QPointF& pos) { return frameRect().contains(pos); },
          [this] {
              // An empty action makes the press do nothing, rather than calling an empty
              // std::function, which would throw.
              if (action_) {
                  action_();
              }
          }) {
    // Like the checkbox, the button is fixed at its measured size.
    setFixedSize(sizeHint());
}

QString ReportButton::title() const {
    return kind_ == Kind::send ? QStringLiteral("Send report") : QStringLiteral("Not this time");
}

LookColor ReportButton::titleColor() const {
    if (kind_ == Kind::send) {
        // The send button's title is white in both looks; the quiet one uses a separate colour for
        // each.
        return {Color::white(), Color::white()};
    }
    return {Color::white(0.65), VelmoTheme::inkSecondary};
}

design::Shadow ReportButton::shadow() const {
    if (kind_ == Kind::send) {
        // The send button casts a teal shadow at 0.28 alpha, offset 2 down. The quiet button casts
        // none, so its bleed falls back to the ring's minimum.
        return {VelmoTheme::tealDeep.at(0.28), 6, {0, 2}};
    }
    return {Color::clear(), 0, {}};
}

QString ReportButton::accessibleName() const {
    return kind_ == Kind::send ? QStringLiteral("Send crash report") : title();
}

QString ReportButton::accessibleHint() const {
    return kind_ == Kind::send ? QStringLiteral("Opens your email client with the report attached")
                               : QString();
}

QMargins ReportButton::bleed() const {
    // Room for the shadow, and at least for the focus ring.
    const int reach = std::max(3, ceilInt(design::shadowReach(shadow())));
    // For the quiet button the shadow reaches 0, so the margin is 3 on every side.
    return {reach, reach, reach, reach};
}

QSize ReportButton::frameSize() const {
    const QFontMetricsF fm(geist(12, Weight::medium));
    // Width is the title's advance plus padding on each side (22 for send, 18 otherwise). The send
    // button also adds its icon and gap, and grows taller if the icon is taller than the text.
    double width = fm.horizontalAdvance(title()) + 2 * padH();
    double height = fm.height();
    if (kind_ == Kind::send) {
        const double icon = design::IconBook::glyphSide(kIconPx);
        width += icon + kIconGap;
        height = std::max(height, icon);
    }
    return {ceilInt(width), ceilInt(height + 2 * kPadV)};
}

void ReportButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const bool dark = isDark();
    const QRectF frame = frameRect();
    const QPainterPath shape = rounded(frame, kCornerRadius);
    p.setOpacity(pressed() ? kPressedOpacity : 1.0);
    if (kind_ == Kind::send) {
        // The shadow is drawn first, so the fill covers the part of it under the button.
        design::drawShadow(p, kit().blurs, shape, shadow());
        // The gradient runs from deep teal at the top to teal at the bottom.
        QLinearGradient fill(frame.topLeft(), frame.bottomLeft());
        fill.setColorAt(0, VelmoTheme::tealDeep.toQColor());
        fill.setColorAt(1, VelmoTheme::teal.toQColor());
        p.fillPath(shape, fill);
        strokeInside(p, frame, kCornerRadius, 0.5, Color::white(0.24).toQColor());
    } else {
        p.fillPath(shape, (dark ? Color::white(0.06) : Color::black(0.04)).toQColor());
        strokeInside(p, frame, kCornerRadius, 0.5,
                     (dark ? Color::white(0.1) : Color::black(0.07)).toQColor());
    }

    const Color colour = titleColor().pick(dark);
    const QFont font = geist(12, Weight::medium);
    const double textWidth = QFontMetricsF(font).horizontalAdvance(title());
    // The text starts after the left padding, and after the icon when there is one.
    double x = frame.left() + padH();
    if (kind_ == Kind::send) {
        const double icon = design::IconBook::glyphSide(kIconPx);
        // The plane is centred in its square at the left padding; x then moves past the square and
        // the gap.
        drawSymbol(p, kit(), "paperplane.fill", Weight::semibold, kIconPx, colour,
                   {x + icon / 2, frame.center().y()}, devicePixelRatioF());
        x += icon + kIconGap;
    }
    p.setFont(font);
    p.setPen(colour.toQColor());
    // The text rect is as wide as the measured title plus one pixel, and is centred vertically on
    // the frame.
    p.drawText(QRectF(x, frame.top(), textWidth + 1, frame.height()),
               Qt::AlignLeft | Qt::AlignVCenter, title());
    if (hasFocus()) {
        p.setOpacity(1);
        drawFocusRing(p, frame, kCornerRadius, dark);
    }
}

} // namespace velmo::windows
