/*
 * Draws one clickable application name with a hover tint and scale, sized to its text but with
 * room around it for the tint and the growth. The constructor fixes the widget at sizeHint(),
 * which is frameSize() grown by bleed(). paintEvent scales about the frame's centre by
 * labelScale() and blends the text and tint colours by the hover progress.
 */
#include "popover/views/AppNameChip.h"

#include "design/values/VelmoTheme.h"

#include "design/Paint.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace velmo::popover {

using design::Animation;
using design::Color;

namespace {

// The tint's reach beyond the text.
constexpr double kTintH = 5;
constexpr double kTintV = 2;
// The hover spring passes 1.06 a little on its way: room for that too.
constexpr double kScaleRoom = 1.07;

} // namespace

AppNameChip::AppNameChip(design::Kit& kit, CulpritName culprit, std::function<void()> action,
                         QWidget* parent)
    : PopoverButton(kit, ChipPressStyle(), Animation::spring(0.32, 0.68), std::move(action),
                    parent),
      culprit_(std::move(culprit)) {
    const QString& name = culprit_.name;
    setPlainToolTip(QStringLiteral("Click to quit ") + name);
    setAccessibleTexts(QStringLiteral("Quit ") + name,
                       QStringLiteral("Closes ") + name +
                           QStringLiteral(" right away. It can still launch later."));
    // The name never changes after construction, so the size is settled once here.
    setFixedSize(sizeHint());
}

QSize AppNameChip::frameSize() const {
    const QFontMetricsF fm(geist(11, design::Weight::semibold));
    return {static_cast<int>(std::ceil(fm.horizontalAdvance(culprit_.name))),
            static_cast<int>(std::ceil(fm.height()))};
}

QMargins AppNameChip::bleed() const {
    const QSize f = frameSize();
    // Half the growth of the tinted box when scaled by kScaleRoom, rounded up, plus one pixel; for
    // a 60-wide name: (60 + 10) × 1.07 − 60 = 14.9, half 7.45, ceiling 8, plus 1 gives 9 on each
    // side.
    auto room = [](double side, double tint) {
        return static_cast<int>(std::ceil(((side + 2 * tint) * kScaleRoom - side) / 2)) + 1;
    };
    const int h = room(f.width(), kTintH);
    const int v = room(f.height(), kTintV);
    return {h, v, h, v};
}

Color AppNameChip::textColor(double hover) const {
    const Color rest =
        isDark() ? Color::srgb(0.91, 0.875, 0.816) : Color::srgb(0.227, 0.184, 0.141);
    const Color hovered = design::VelmoTheme::primaryInk(isDark());
    // Clamping keeps a spring overshooting past 1 from carrying the blend beyond the hovered
    // colour.
    return rest.lerp(hovered, std::clamp(hover, 0.0, 1.0));
}

Color AppNameChip::tintColor(double hover) const {
    const Color base =
        isDark() ? Color::srgb(0.91, 0.875, 0.816) : Color::srgb(0.227, 0.184, 0.141);
    // At rest the tint's alpha is 0, so paintEvent skips it; full hover gives 0.16.
    return base.at(0.16 * std::clamp(hover, 0.0, 1.0));
}

double AppNameChip::labelScale() const {
    // Hover is not clamped here, so any spring overshoot shows in the scale: hover 1.02 gives 1 +
    // 0.06 × 1.02 ≈ 1.061, which the 1.07 room in bleed() still covers.
    return (1 + (kHoverScale - 1) * hoverProgress()) * pressMotion().scale();
}

void AppNameChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = frameRect();
    // Composed onto the current transform, so the tint and the text grow together about the frame
    // centre.
    p.setTransform(scaledAbout(frame.center(), labelScale()), true);
    const double hover = hoverProgress();
    const Color tint = tintColor(hover);
    if (tint.a > 0) {
        p.fillPath(
            design::continuousRoundedRect(frame.adjusted(-kTintH, -kTintV, kTintH, kTintV), 5),
            tint.toQColor());
    }
    p.setFont(geist(11, design::Weight::semibold));
    p.setPen(textColor(hover).toQColor());
    p.drawText(frame, Qt::AlignCenter | Qt::TextSingleLine, culprit_.name);
}

} // namespace velmo::popover
