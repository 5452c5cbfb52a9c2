#pragma once

#include "design/Kit.h"

namespace velmo::startup {

// A small capsule that marks a row: its text in capitals, tracked out, on a tinted fill.
class CapsuleTag : public design::KitWidget {
public:
    struct Style {
        QString text;
        design::Weight weight;
        double tracking;
        double sidePadding;
        design::Color fillDark, fillLight;
        design::Color textDark, textLight;
    };

    CapsuleTag(design::Kit& kit, Style style, QWidget* parent = nullptr);

    const Style& style() const { return style_; }
    design::Color fillColor() const { return isDark() ? style_.fillDark : style_.fillLight; }
    design::Color textColor() const { return isDark() ? style_.textDark : style_.textLight; }

    QSize sizeHint() const override;
    QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }
    QString accessibleName() const override { return style_.text; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QFont font() const;
    Style style_;
};

// LEFTOVER: the item's app is gone.
class LeftoverBadge final : public CapsuleTag {
public:
    explicit LeftoverBadge(design::Kit& kit, QWidget* parent = nullptr);
};

// NEW: the item appeared since the user last left the screen.
class NewBadge final : public CapsuleTag {
public:
    explicit NewBadge(design::Kit& kit, QWidget* parent = nullptr);
};

// DISABLED: the item is paused.
class DisabledTag final : public CapsuleTag {
public:
    explicit DisabledTag(design::Kit& kit, QWidget* parent = nullptr);
};

} // namespace velmo::startup
