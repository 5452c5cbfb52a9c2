/*
 * Draws a site name followed by an arrow icon; a press anywhere on the widget opens url_ through
 * desktop_. Entering or leaving the widget animates hover_ toward 1 or 0, and each animation step
 * repaints it. The colours and the arrow's offset are interpolated from the clamped progress. The
 * widget is fixed at its size hint, which reserves room for the lifted arrow.
 */
#include "windows/settings/MakerLink.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace velmo::windows {

using design::Color;
using design::VelmoTheme;

MakerLink::MakerLink(design::Kit& kit, platform::Desktop& desktop, std::string url,
                     QString siteName, QWidget* parent)
    : KitWidget(kit, parent), desktop_(&desktop), url_(std::move(url)),
      siteName_(std::move(siteName)), hover_(kit.clock, 0),
      press_(*this, design::PressBehaviour::wholeWidget(*this), [this] { openSite(); }) {
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    hover_.setOnChange([this] { update(); });
    // The size is computed once, here, from siteName_ and the name font.
    setFixedSize(sizeHint());
}

void MakerLink::openSite() {
    desktop_->openUrl(url_);
}

void MakerLink::setHovered(bool hovered) {
    // A repeated state is ignored so the animation is not restarted.
    if (hovered == hovered_) {
        return;
    }
    hovered_ = hovered;
    hover_.animate(hovered ? 1 : 0, hoverAnimation());
}

double MakerLink::progress() const {
    // Clamped so that the colours and the arrow offset never go past their end values.
    return std::clamp(hover_.value(), 0.0, 1.0);
}

Color MakerLink::baseColor() const {
    return VelmoTheme::primaryInk(isDark());
}

Color MakerLink::tintColor() const {
    return isDark() ? VelmoTheme::mintPale : VelmoTheme::tealDeep;
}

Color MakerLink::nameColor() const {
    return baseColor().lerp(tintColor(), progress());
}

Color MakerLink::arrowColor() const {
    // The arrow's alpha goes from 0.62 at rest to 1 when fully hovered; at progress 0.5 it is
    // 0.81.
    return tintColor().at(0.62 + (1 - 0.62) * progress());
}

QPointF MakerLink::arrowOffset() const {
    // At full hover the arrow moves 1.5 px right and 1.5 px up, since negative y points up.
    return {kLift * progress(), -kLift * progress()};
}

QFont MakerLink::nameFont() const {
    return geist(kNamePx, design::Weight::medium);
}

QSize MakerLink::sizeHint() const {
    const QFontMetricsF fm(nameFont());
    const double arrow = design::IconBook::glyphSide(kArrowPx);
    // Room on the right and at the top for the lifted arrow.
    const double width = fm.horizontalAdvance(siteName_) + kSpacing + arrow + kLift;
    // kLift is added above and below, but the width adds it only on the right, because the arrow
    // moves only rightward.
    const double height = std::max(fm.height(), arrow) + 2 * kLift;
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height))};
}

void MakerLink::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QFont font = nameFont();
    const QFontMetricsF fm(font);
    const double textWidth = fm.horizontalAdvance(siteName_);
    // The line leaves a kLift band at the top and bottom, so the resting arrow is centred on the
    // text and can rise without being clipped.
    const QRectF line(0, kLift, width(), height() - 2 * kLift);
    p.setFont(font);
    p.setPen(nameColor().toQColor());
    p.drawText(QRectF(line.left(), line.top(), textWidth + 1, line.height()),
               Qt::AlignLeft | Qt::AlignVCenter, siteName_);

    const double side = design::IconBook::glyphSide(kArrowPx);
    const QImage arrow = kit().icons.render("arrow.up.right", design::Weight::semibold, kArrowPx,
                                            arrowColor(), devicePixelRatioF());
    // The arrow sits one kSpacing after the text, centred on the line, then is shifted by the
    // hover offset.
    const QPointF at = QPointF(textWidth + kSpacing, line.center().y() - side / 2) + arrowOffset();
    p.drawImage(at, arrow);
}

} // namespace velmo::windows
