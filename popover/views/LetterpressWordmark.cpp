/*
 * Draws a fixed word as a path in a kit font, with two shadows: first a shade cast by the letters
 * and their shifted copy together, then the highlight of the letters alone, and last the letters
 * in the text colour on top. The colours follow the current look, and lookChanged repaints.
 */
#include "popover/views/LetterpressWordmark.h"

#include "design/Paint.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace velmo::popover {

using design::Color;

LetterpressWordmark::LetterpressWordmark(design::Kit& kit, QWidget* parent)
    : KitWidget(kit, parent), text_(QStringLiteral("Velmo")) {
    // The size is fixed once, from font metrics and bleed at the DPI in effect at construction.
    setFixedSize(sizeHint());
}

Color LetterpressWordmark::textColor() const {
    return isDark() ? Color::grey(0.93, 0.78) : Color::srgb(0.11, 0.1, 0.08, 0.86);
}

Color LetterpressWordmark::highlightColor() const {
    return isDark() ? Color::white(0.13) : Color::srgb(1.0, 0.975, 0.912, 0.92);
}

Color LetterpressWordmark::shadowColor() const {
    return isDark() ? Color::black(0.52) : Color::srgb(0.31, 0.22, 0.1, 0.22);
}

QFont LetterpressWordmark::font() const {
    // The kit's font at kPx pixels for this widget's logical DPI.
    QFont f = kit().fonts.font("Fraunces9pt-Regular", kPx, logicalDpiY());
    f.setLetterSpacing(QFont::AbsoluteSpacing, kTracking);
    return f;
}

QSize LetterpressWordmark::frameSize() const {
    const QFontMetricsF fm(font());
    return {static_cast<int>(std::ceil(fm.horizontalAdvance(text_))),
            static_cast<int>(std::ceil(fm.height()))};
}

void LetterpressWordmark::lookChanged() {
    update();
}

void LetterpressWordmark::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = frameRect();
    const QFont f = font();
    const QFontMetricsF fm(f);
    QPainterPath letters;
    // The baseline sits one ascent below the frame's top, so the letters start at the frame's top.
    letters.addText(QPointF(frame.left(), frame.top() + fm.ascent()), f, text_);

    // The shade falls from the letters and their highlight together.
    const design::Shadow light = highlight();
    QPainterPath lettersAndHighlight = letters;
    // The letters shifted by the highlight's offset (0.6 down) join the shade's path, so the shade
    // also falls over where the highlight lands.
    lettersAndHighlight.addPath(letters.translated(light.offset));
    // Winding fill keeps the overlap of the two copies filled instead of cancelling it as odd-even
    // would.
    lettersAndHighlight.setFillRule(Qt::WindingFill);
    // Shade, then highlight, then letters: each drawn over the one before.
    design::drawShadow(p, kit().blurs, lettersAndHighlight, shade());
    design::drawShadow(p, kit().blurs, letters, light);
    p.fillPath(letters, textColor().toQColor());
}

} // namespace velmo::popover
