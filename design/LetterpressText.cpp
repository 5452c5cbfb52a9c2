#include "design/LetterpressText.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace velmo::design {

LetterpressText::LetterpressText(Kit& kit, QString content, FaceSize font,
                                 std::optional<Color> color, QWidget* parent)
    : KitWidget(kit, parent), content_(std::move(content)), font_(std::move(font)), color_(color) {}

Color LetterpressText::textColor() const {
    if (color_) {
        return *color_;
    }
    return isDark() ? Color::grey(0.93, 0.82) : Color::srgb(0.102, 0.094, 0.078, 0.88);
}

Color LetterpressText::highlightColor() const {
    return isDark() ? Color::white(0.11) : Color::srgb(1.0, 0.975, 0.912, 0.92);
}

Color LetterpressText::shadeColor() const {
    return isDark() ? Color::black(0.46) : Color::srgb(0.31, 0.22, 0.10, 0.2);
}

QSize LetterpressText::sizeHint() const {
    const QFontMetricsF fm(kit().fonts.font(font_, logicalDpiY()));
    // One point of room above and below for the shade and the highlight.
    return {static_cast<int>(std::ceil(fm.horizontalAdvance(content_))) + 1,
            static_cast<int>(std::ceil(fm.height())) + 2};
}

void LetterpressText::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(kit().fonts.font(font_, logicalDpiY()));
    const QRectF box = QRectF(rect()).adjusted(0, 1, 0, -1);
    auto draw = [&](const Color& c, QPointF offset) {
        p.setPen(c.toQColor());
        p.drawText(box.translated(offset), Qt::AlignLeft | Qt::AlignVCenter, content_);
    };
    // The highlight shadows the text; the shade then shadows text and highlight together.
    // Both blurs (0.3 and 0.2 points) are below a pixel, so the offsets carry the effect.
    const QPointF highlight(0, 0.6);
    const QPointF shade(0, -0.3);
    draw(shadeColor(), shade + highlight);
    draw(shadeColor(), shade);
    draw(highlightColor(), highlight);
    draw(textColor(), {0, 0});
}

} // namespace velmo::design
