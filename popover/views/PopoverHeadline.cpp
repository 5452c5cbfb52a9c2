/*
 * Shows a headline of at most two balanced lines and cross-fades between texts. setText() keeps
 * the outgoing text in old_ and drives two opacities: out_ fades the old text out, and in_ fades
 * the new one in after a delay. Each paint draws both texts. Line breaks are cached for a few
 * text-and-width pairs, because layout measures the text and every frame of a fade breaks both
 * texts.
 */
#include "popover/views/PopoverHeadline.h"

#include "design/values/VelmoTheme.h"
#include "popover/views/BalancedLines.h"

#include <QFontMetricsF>
#include <QPainter>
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
    // The first text has nothing to fade from, so it appears at once.
    const bool first = text_.isEmpty();
    old_ = text_;
    text_ = text;
    if (first) {
        in_.set(1);
        out_.set(0);
    } else {
        out_.set(1);
        // Setting before animating restarts each fade from its end even if a previous fade was
        // still running.
        out_.animate(0, Animation::easeOut(0.18));
        in_.set(0);
        // The 180 ms delay matches the 0.18 s fade-out, so the new text begins as the old one is
        // gone.
        in_.animate(1, Animation::easeIn(0.32), std::chrono::milliseconds(180));
    }
    notifyAccessibleChange(QAccessible::NameChanged);
    update();
}

QFont PopoverHeadline::font() const {
    return kit().fonts.font("Fraunces9pt-Regular", kPx, logicalDpiY());
}

std::vector<QString> PopoverHeadline::lines(const QString& text, int width) const {
    // Every frame of a cross-fade draws both texts: each is broken once.
    for (const Broken& b : broken_) {
        if (b.text == text && b.width == width) {
            return b.lines;
        }
    }
    // The oldest entry is dropped once four are kept.
    if (broken_.size() >= kRemembered) {
        broken_.erase(broken_.begin());
    }
    const QFontMetricsF m(font());
    broken_.push_back({text, width, balancedLines(text, width, kLines, [&m](const QString& run) {
                           return m.horizontalAdvance(run);
                       })});
    return broken_.back().lines;
}

int PopoverHeadline::textHeight(const QString& text, int width) const {
    // Empty text gives no lines but still counts as one. Two lines at a line spacing of 17.3 give
    // ceil(34.6) = 35.
    const auto count = std::max<std::size_t>(1, lines(text, width).size());
    return static_cast<int>(
        std::ceil(static_cast<double>(count) * QFontMetricsF(font()).lineSpacing()));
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
    // Skips an empty old text and fades that have finished.
    if (text.isEmpty() || opacity <= 0) {
        return;
    }
    p.setOpacity(std::min(1.0, opacity));
    const QFontMetricsF m(font());
    double top = 0;
    for (const QString& line : lines(text, width())) {
        // Each line gets its own rect, centred across the full width; TextDontClip lets glyphs
        // reach past the rect.
        p.drawText(QRectF(0, top, width(), m.lineSpacing()),
                   Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip, line);
        top += m.lineSpacing();
    }
}

} // namespace velmo::popover
