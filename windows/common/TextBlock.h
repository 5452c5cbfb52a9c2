#pragma once

#include "design/Kit.h"
#include "windows/common/LookColor.h"

#include <vector>

namespace velmo::windows {

// A text that wraps onto as many lines as it needs and is never cut short: its height follows
// its width. Empty room it does not fill passes presses on to what lies behind it.
class TextBlock final : public design::KitWidget {
public:
    struct Style {
        design::FaceSize face;
        LookColor color;
        Qt::Alignment alignment = Qt::AlignLeft;
        // Extra room between two lines.
        double lineSpacing = 0;
    };

    TextBlock(design::Kit& kit, QString text, Style style, QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    void setText(QString text);
    design::Color textColor() const { return style_.color.pick(isDark()); }
    // The lines the text takes at a width.
    std::vector<QString> lines(double width) const;
    // The height the text takes at a width, and its natural width on one line.
    double heightFor(double width) const;
    double naturalWidth() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    void setAccessibleRole(QAccessible::Role role) { role_ = role; }
    QAccessible::Role accessibleRole() const override { return role_; }
    QString accessibleName() const override { return text_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QFont font() const;
    double lineHeight() const;

    QString text_;
    Style style_;
    QAccessible::Role role_ = QAccessible::StaticText;
};

} // namespace velmo::windows
