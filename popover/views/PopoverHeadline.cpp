#include "popover/views/PopoverHeadline.h"

#include "design/values/VelmoTheme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <chrono>
#include <cmath>

namespace velmo::popover {

using design::Animation;

PopoverHeadline::PopoverHeadline(design::Kit& kit, QWidget* parent)
    : KitWidget(kit, parent), in_(kit.clock, 1), out_(kit.clock, 0) {
    in_.setOnChange([this] { update(); });
    out_.setOnChange([this] { update(); });
}

void PopoverHeadline::setText(const QString& text) {
    if (text == text_) {
        return;
    }
    const bool first = text_.isEmpty();
    old_ = text_;
    text_ = text;
    if (first) {
        in_.set(1);
        out_.set(0);
    } else {
        out_.set(1);
        out_.animate(0, Animation::easeOut(0.18));
        in_.set(0);
        in_.animate(1, Animation::easeIn(0.32), std::chrono::milliseconds(180));
    }
    notifyAccessibleChange(QAccessible::NameChanged);
    update();
}

QFont PopoverHeadline::font() const {
    return kit().fonts.font("Fraunces9pt-Regular", kPx, logicalDpiY());
}

int PopoverHeadline::textHeight(int width) const {
    const QFontMetricsF m(font());
    const QRectF r =
        m.boundingRect(QRectF(0, 0, width, 1000), Qt::AlignHCenter | Qt::TextWordWrap, text_);
    const double lines = std::min<double>(kLines, std::round(r.height() / m.lineSpacing()));
    return static_cast<int>(std::ceil(std::max(1.0, lines) * m.lineSpacing()));
}

void PopoverHeadline::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font());
    p.setPen(design::VelmoTheme::primaryInk(isDark()).toQColor());
    draw(p, old_, out_.value());
    draw(p, text_, in_.value());
}

void PopoverHeadline::draw(QPainter& p, const QString& text, double opacity) {
    if (text.isEmpty() || opacity <= 0) {
        return;
    }
    p.setOpacity(std::min(1.0, opacity));
    const QFontMetricsF m(font());
    const QRectF box(0, 0, width(), m.lineSpacing() * kLines);
    // Two lines at most; the second ends in an ellipsis when the text runs longer.
    QTextLayout layout(text, font());
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    double y = 0;
    for (int i = 0; i < kLines; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(box.width());
        line.setPosition({0, y});
        y += m.lineSpacing();
    }
    layout.endLayout();
    layout.draw(&p, {0, 0});
}

} // namespace velmo::popover
