/*
 * Draws and describes the meta line under a row. Both the detail text and the accessible summary
 * are built from the item and the scheduler's current wall time at each call. The dot and status
 * colours come from whether the item is enabled and its footprint, with separate dark and light
 * values. The height is measured from the fonts alone, and the paint lays out the dot, the status,
 * the separator and the elided detail from left to right.
 */
#include "startup/views/MetaLine.h"

#include "startup/views/StartupRowTexts.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace velmo::startup {

using design::Color;
using design::VelmoTheme;
using design::Weight;

namespace {
const QString kSeparator = QStringLiteral(" · ");
} // namespace

MetaLine::MetaLine(design::Kit& kit, StartupItem item, QWidget* parent)
    : KitWidget(kit, parent), item_(std::move(item)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void MetaLine::setItem(StartupItem item) {
    item_ = std::move(item);
    update();
}

QString MetaLine::detailText() const {
    // The wall time is read on each call, so a repaint alone can change the age wording.
    return startup::detailText(item_, kit().clock.scheduler().wallNow());
}

QString MetaLine::accessibleName() const {
    return statusSummary(item_, kit().clock.scheduler().wallNow());
}

Color MetaLine::dotColor() const {
    // A disabled item gets the grey dot whatever its footprint.
    if (!item_.isEnabled) {
        return isDark() ? Color::white(0.25) : Color::black(0.2);
    }
    switch (item_.footprint) {
    case StartupItem::Footprint::heavy:
        return VelmoTheme::coral;
    case StartupItem::Footprint::medium:
        return VelmoTheme::gold;
    case StartupItem::Footprint::light:
        // Light leaves the switch and shares the green return below with any footprint not listed.
        break;
    }
    return VelmoTheme::green;
}

// Follows the same order as dotColor: disabled first, then footprint, with light taking the return
// after the switch.
Color MetaLine::statusColor() const {
    const bool dark = isDark();
    if (!item_.isEnabled) {
        return dark ? Color::white(0.55) : VelmoTheme::inkMuted;
    }
    switch (item_.footprint) {
    case StartupItem::Footprint::heavy:
        return dark ? Color::srgb(0.96, 0.66, 0.58) : VelmoTheme::redDeep;
    case StartupItem::Footprint::medium:
        return dark ? Color::srgb(0.93, 0.77, 0.50) : VelmoTheme::bronze;
    case StartupItem::Footprint::light:
        break;
    }
    return dark ? Color::white(0.78) : VelmoTheme::inkSecondary;
}

int MetaLine::lineHeight() const {
    const QFontMetricsF status(geist(kPx, Weight::medium));
    const QFontMetricsF detail(geist(kPx, Weight::regular));
    // The tallest of the dot and the two font heights, rounded up: with font heights of 13.2 and
    // 12.9, the line is 14.
    return static_cast<int>(std::ceil(std::max({kDot, status.height(), detail.height()})));
}

QSize MetaLine::sizeHint() const {
    const QFontMetricsF status(geist(kPx, Weight::medium));
    const QFontMetricsF detail(geist(kPx, Weight::regular));
    // Widths are summed in drawing order: dot, gap, status, then the separator and the detail
    // together.
    const double w = kDot + kDotGap + status.horizontalAdvance(statusText(item_)) +
                     detail.horizontalAdvance(kSeparator + detailText());
    return {static_cast<int>(std::ceil(w)), lineHeight()};
}

void MetaLine::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = isDark();
    const double h = height();

    p.setPen(Qt::NoPen);
    p.setBrush(dotColor().toQColor());
    // Centred vertically: in a 16-unit line the 6-unit dot starts at y 5.
    p.drawEllipse(QRectF(0, (h - kDot) / 2, kDot, kDot));
    double x = kDot + kDotGap;

    const QFont statusFont = geist(kPx, Weight::medium);
    const QString status = statusText(item_);
    const double statusW = QFontMetricsF(statusFont).horizontalAdvance(status);
    p.setFont(statusFont);
    p.setPen(statusColor().toQColor());
    // The rect is one unit wider than the measured advance, so the text is not cut at its exact
    // measured edge.
    p.drawText(QRectF(x, 0, statusW + 1, h), Qt::AlignLeft | Qt::AlignVCenter, status);
    x += statusW;

    const QString detail = detailText();
    // Without a detail, the separator is not drawn either.
    if (detail.isEmpty()) {
        return;
    }
    const QFont detailFont = geist(kPx, Weight::regular);
    const QFontMetricsF fm(detailFont);
    p.setFont(detailFont);
    p.setPen((dark ? Color::white(0.3) : VelmoTheme::inkFaint).toQColor());
    const double sepW = fm.horizontalAdvance(kSeparator);
    p.drawText(QRectF(x, 0, sepW + 1, h), Qt::AlignLeft | Qt::AlignVCenter, kSeparator);
    x += sepW;
    // Clamped at zero when the status already uses up the width; elidedText then cuts the detail
    // to fit, ending it with an ellipsis.
    const double room = std::max(0.0, width() - x);
    p.setPen((dark ? Color::white(0.55) : VelmoTheme::inkMuted).toQColor());
    p.drawText(QRectF(x, 0, room + 1, h), Qt::AlignLeft | Qt::AlignVCenter,
               fm.elidedText(detail, Qt::ElideRight, room));
}

} // namespace velmo::startup
