/*
 * Paints one line of small Geist text centred in the widget, in a faint colour chosen by the look.
 * setTexts stores the text and a name and repaints only when either differs, and textHeight gives
 * the font's line height, rounded up, for the owner to size the caption.
 */
#include "popover/views/LighterCaption.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace velmo::popover {

using design::Color;
using design::VelmoTheme;

LighterCaption::LighterCaption(design::Kit& kit, QWidget* parent) : KitWidget(kit, parent) {}

void LighterCaption::setTexts(const QString& text, const QString& name) {
    if (text == text_ && name == name_) {
        return;
    }
    text_ = text;
    name_ = name;
    update();
}

QFont LighterCaption::font() const {
    QFont f = geist(kPx, design::Weight::medium);
    f.setLetterSpacing(QFont::AbsoluteSpacing, kTracking);
    return f;
}

int LighterCaption::textHeight() const {
    // Rounded up so a fractional line height never clips the text.
    return static_cast<int>(std::ceil(QFontMetricsF(font()).height()));
}

void LighterCaption::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(font());
    p.setPen((isDark() ? Color::white(0.3) : VelmoTheme::inkFaint).toQColor());
    p.drawText(rect(), Qt::AlignCenter, text_);
}

} // namespace velmo::popover
