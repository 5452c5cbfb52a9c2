/*
 * A wrapping text widget whose height comes from its width. lines() runs a QTextLayout at a width,
 * and heightFor() turns the line count into a height. The layout's height-for-width query and the
 * paint pass both use lines(), so the measured text is the drawn text. The font comes from the kit
 * at the widget's vertical DPI.
 */
#include "windows/common/TextBlock.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <cmath>

namespace velmo::windows {

TextBlock::TextBlock(design::Kit& kit, QString text, Style style, QWidget* parent)
    : KitWidget(kit, parent), text_(std::move(text)), style_(std::move(style)) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void TextBlock::setText(QString text) {
    if (text == text_) {
        return;
    }
    text_ = std::move(text);
    // New text can change the line count, so the layout is asked to query the height again.
    updateGeometry();
    update();
    notifyAccessibleChange(QAccessible::NameChanged);
}

QFont TextBlock::font() const {
    return kit().fonts.font(style_.face, logicalDpiY());
}

double TextBlock::lineHeight() const {
    return QFontMetricsF(font()).height();
}

std::vector<QString> TextBlock::lines(double width) const {
    std::vector<QString> out;
    QTextLayout layout(text_, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // A width of zero or less is treated as 1, and the wrap mode may break inside a word, so
        // an oversized word still wraps.
        line.setLineWidth(std::max(1.0, width));
        // Lines are trimmed, so the space a line broke at does not push right-aligned or centred
        // lines.
        out.push_back(text_.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return out;
}

double TextBlock::heightFor(double width) const {
    const auto n = static_cast<double>(lines(width).size());
    // Spacing only goes between lines: three 16px lines with 4px spacing give 3*16 + 2*4 = 56. No
    // lines gives 0.
    return n <= 0 ? 0 : n * lineHeight() + (n - 1) * style_.lineSpacing;
}

double TextBlock::naturalWidth() const {
    return QFontMetricsF(font()).horizontalAdvance(text_);
}

int TextBlock::heightForWidth(int width) const {
    return static_cast<int>(std::ceil(heightFor(width)));
}

QSize TextBlock::sizeHint() const {
    const int w = static_cast<int>(std::ceil(naturalWidth()));
    // The hint is the text's one-line width and the height at that width.
    return {w, heightForWidth(w)};
}

void TextBlock::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font());
    p.setPen(textColor().toQColor());
    const double h = lineHeight();
    // Only the horizontal part of the alignment is used; each line is centred vertically in its
    // own row of lineHeight.
    const Qt::Alignment horizontal = style_.alignment & Qt::AlignHorizontal_Mask;
    double y = 0;
    for (const QString& line : lines(width())) {
        p.drawText(QRectF(0, y, width(), h), static_cast<int>(horizontal | Qt::AlignVCenter), line);
        y += h + style_.lineSpacing;
    }
}

} // namespace velmo::windows
