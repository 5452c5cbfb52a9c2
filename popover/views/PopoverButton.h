#pragma once

#include "design/Kit.h"
#include "design/PressBehaviour.h"
#include "popover/views/PressStyle.h"

#include <QPainterPath>
#include <functional>
#include <optional>

namespace velmo::popover {

// What the popover's buttons share: the kit's press behaviour (click, Space, Return, Enter),
// a press style that moves on the animation clock, a hover flag that follows the pointer over the
// button's hit area only (not over the room it paints beyond its frame) and eases a hover
// progress, keyboard focus without a drawn focus ring, and the accessible name and hint.
class PopoverButton : public design::KitWidget {
public:
    // `hover` animates the hover progress; none makes it follow the flag at once.
    PopoverButton(design::Kit& kit, PressStyle press, std::optional<design::Animation> hover,
                  std::function<void()> action, QWidget* parent = nullptr);

    bool hovered() const { return hovered_; }
    // What the pointer does; tests and the accessibility of a parent may set it too.
    void setHovered(bool hovered);
    void setOnHoverChanged(std::function<void(bool)> fn) { onHoverChanged_ = std::move(fn); }
    bool pressed() const { return press_.pressed(); }
    // Presented now: 0 not hovered, 1 hovered (a spring may pass either end).
    double hoverProgress() const { return hover_.value(); }
    const PressMotion& pressMotion() const { return pressMotion_; }

    void setAccessibleTexts(QString name, QString hint);
    // Shows `text` as the tool tip character for character: names from outside ("<b>x</b>")
    // reach the screen as written, never as markup.
    void setPlainToolTip(const QString& text);
    QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
    QString accessibleName() const override { return name_; }
    QString accessibleHint() const override { return hint_; }

    // Where a click or the pointer counts, in widget coordinates; the frame by default.
    virtual QPainterPath hitArea() const;

protected:
    bool event(QEvent* e) override;
    // After the flag changed (before the callback runs).
    virtual void hoverChanged(bool) {}

private:
    std::function<void()> action_;
    std::function<void(bool)> onHoverChanged_;
    std::optional<design::Animation> hoverAnimation_;
    bool hovered_ = false;
    design::AnimatedValue hover_;
    PressMotion pressMotion_;
    QString name_;
    QString hint_;
    design::PressBehaviour press_;
};

} // namespace velmo::popover
