#pragma once

#include "design/Kit.h"

class QPainter;

namespace velmo::popover {

// The line under the ring, at most two lines; a new text fades in (0.32 s after 0.18 s) while
// the old one fades out (0.18 s).
class PopoverHeadline final : public design::KitWidget {
public:
    static constexpr double kPx = 13;
    static constexpr int kLines = 2;

    explicit PopoverHeadline(design::Kit& kit, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return text_; }
    QFont font() const;
    // The height the text needs at `width`, at most two lines.
    int textHeight(int width) const;

    QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }
    QString accessibleName() const override { return text_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void lookChanged() override { update(); }

private:
    void draw(QPainter& p, const QString& text, double opacity);

    QString text_;
    QString old_;
    design::AnimatedValue in_;
    design::AnimatedValue out_;
};

} // namespace velmo::popover
