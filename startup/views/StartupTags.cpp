/*
 * CapsuleTag sizes itself once, from its Style's text, weight, tracking and padding, and paints a
 * capsule whose fill and text colours are picked by isDark() at each paint. The three badges only
 * pass fixed styles, in the field order text, weight, tracking, sidePadding, fillDark, fillLight,
 * textDark, textLight.
 */
#include "startup/views/StartupTags.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace velmo::startup {

using design::Color;
using design::VelmoTheme;
using design::Weight;

namespace {
constexpr double kPx = 9;
constexpr double kPadV = 2;
} // namespace

CapsuleTag::CapsuleTag(design::Kit& kit, Style style, QWidget* parent)
    : KitWidget(kit, parent), style_(std::move(style)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The size is fixed at construction. style_ has no setter, so the size stays correct for the
    // widget's lifetime.
    setFixedSize(sizeHint());
}

QFont CapsuleTag::font() const {
    QFont f = geist(kPx, style_.weight);
    f.setLetterSpacing(QFont::AbsoluteSpacing, style_.tracking);
    return f;
}

QSize CapsuleTag::sizeHint() const {
    const QFontMetricsF fm(font());
    // The width is the text advance plus padding on both sides. The height is the font's line
    // height plus 2 px above and 2 px below.
    return {static_cast<int>(std::ceil(fm.horizontalAdvance(style_.text) + 2 * style_.sidePadding)),
            static_cast<int>(std::ceil(fm.height() + 2 * kPadV))};
}

void CapsuleTag::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(rect());
    p.fillPath(design::capsule(frame), fillColor().toQColor());
    p.setFont(font());
    p.setPen(textColor().toQColor());
    // The tracking trails the last letter too; the text starts at the leading padding.
    p.drawText(frame.adjusted(style_.sidePadding, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
               style_.text);
}

LeftoverBadge::LeftoverBadge(design::Kit& kit, QWidget* parent)
    : CapsuleTag(kit,
                 {QStringLiteral("LEFTOVER"), Weight::semibold, 0.7, 7, VelmoTheme::coral.at(0.2),
                  VelmoTheme::coral.at(0.18), Color::srgb(0.95, 0.62, 0.56), VelmoTheme::redDeep},
                 parent) {}

NewBadge::NewBadge(design::Kit& kit, QWidget* parent)
    : CapsuleTag(kit,
                 {QStringLiteral("NEW"), Weight::semibold, 0.6, 7, VelmoTheme::gold.at(0.22),
                  VelmoTheme::gold.at(0.2), Color::srgb(0.95, 0.8, 0.55), VelmoTheme::bronze},
                 parent) {}

DisabledTag::DisabledTag(design::Kit& kit, QWidget* parent)
    : CapsuleTag(kit,
                 {QStringLiteral("DISABLED"), Weight::medium, 0.8, 6, Color::white(0.08),
                  Color::black(0.06), Color::white(0.6), VelmoTheme::inkMuted},
                 parent) {}

} // namespace velmo::startup
