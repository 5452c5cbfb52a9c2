#pragma once

#include "design/Kit.h"
#include "design/Paint.h"
#include "design/PressBehaviour.h"
#include "startup/views/StartupRowTexts.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>

namespace velmo::startup {

// The capsule buttons at the end of a startup-app row. They grow a little under the pointer and
// shrink while held, each on its own spring; a click, or Space, Return or Enter while focused,
// runs the action. Resting on one shows its help text.
class RowActionButton : public design::KitWidget {
public:
    // What the button shows at a hover progress.
    struct Look {
        design::Color foreground;
        design::Color fillTop;
        design::Color fillBottom;
        design::Color border;
        design::Shadow shadow;
    };

    static constexpr double kHeight = 26;
    static constexpr double kHoverScale = 1.02;
    static constexpr double kPressedScale = 0.97;

    bool hovered() const { return hovered_; }
    bool pressed() const { return press_.pressed(); }
    void setHovered(bool hovered);
    // The scale the capsule is drawn at now.
    double scale() const;
    virtual Look look(double hover) const = 0;
    Look look() const { return look(std::clamp(hoverProgress_.value(), 0.0, 1.0)); }

    void setAccessibleTexts(AccessibleTexts texts);
    QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
    QString accessibleName() const override { return texts_.name.isEmpty() ? title_ : texts_.name; }
    QString accessibleValue() const override { return texts_.value; }
    QString accessibleHint() const override { return texts_.hint; }

    QMargins bleed() const override { return {4, 3, 4, 5}; }
    QSize sizeHint() const override;
    QSizeF frameSize() const;

protected:
    RowActionButton(design::Kit& kit, std::string symbol, design::Weight symbolWeight,
                    QString title, std::function<void()> action, QWidget* parent);

    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override { setHovered(true); }
    void leaveEvent(QEvent*) override { setHovered(false); }
    void changeEvent(QEvent* e) override;
    void focusInEvent(QFocusEvent*) override { update(); }
    void focusOutEvent(QFocusEvent*) override { update(); }

private:
    std::string symbol_;
    design::Weight symbolWeight_;
    QString title_;
    std::function<void()> action_;
    bool hovered_ = false;
    design::AnimatedValue hoverProgress_;
    design::AnimatedValue pressProgress_;
    AccessibleTexts texts_;
    design::PressBehaviour press_;
    // Measuring the title shapes it, and a list's layout asks every row's buttons on each pass.
    mutable std::optional<QSizeF> frameSize_;
};

// Quits the item's running app. Inactive (faded, deaf to clicks, never scaling) while there is
// nothing to quit.
class QuitButton final : public RowActionButton {
public:
    QuitButton(design::Kit& kit, bool isActive, std::function<void()> action,
               QWidget* parent = nullptr);

    bool isActive() const { return isEnabled(); }
    void setActive(bool active);
    using RowActionButton::look;
    Look look(double hover) const override;
};

// Pauses the item; an item the desktop manages says so in its tool tip.
class DisableButton final : public RowActionButton {
public:
    DisableButton(design::Kit& kit, const std::optional<QString>& tooltip,
                  std::function<void()> action, QWidget* parent = nullptr);

    void setTooltip(const std::optional<QString>& tooltip);
    using RowActionButton::look;
    Look look(double hover) const override;
};

// Lets a paused item start again.
class EnableButton final : public RowActionButton {
public:
    EnableButton(design::Kit& kit, std::function<void()> action, QWidget* parent = nullptr);
    using RowActionButton::look;
    Look look(double hover) const override;
};

// Removes a leftover's entry (with a short undo).
class RemoveButton final : public RowActionButton {
public:
    RemoveButton(design::Kit& kit, std::function<void()> action, QWidget* parent = nullptr);
    using RowActionButton::look;
    Look look(double hover) const override;
};

} // namespace velmo::startup
