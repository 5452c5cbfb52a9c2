/*
 * Declares a callout button that keeps its title, style and action, tracks hover from pointer
 * enter and leave events, and exposes its fill, border and text colours through separate getters.
 * Focus changes store nothing and only ask for a repaint. Accessibility clients see it as a button
 * named by its title, and the corner radius is a shared constant.
 */
#pragma once

#include "design/Kit.h"
#include "design/PressBehaviour.h"

#include <functional>

namespace velmo::startup {

// A button of the heavy-app callout: a small rounded rectangle, teal for the suggested action,
// quiet glass for the other, deepening under the pointer.
class CalloutButton final : public design::KitWidget {
public:
    enum class Style { primary, secondary };

    CalloutButton(design::Kit& kit, QString title, Style style, std::function<void()> action,
                  QWidget* parent = nullptr);

    const QString& title() const { return title_; }
    Style style() const { return style_; }
    bool hovered() const { return hovered_; }
    void setHovered(bool hovered);

    design::Color fillColor() const;
    design::Color borderColor() const;
    design::Color textColor() const;

    QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
    QString accessibleName() const override { return title_; }
    QSize sizeHint() const override;

    static constexpr double kRadius = 6;

protected:
    void paintEvent(QPaintEvent*) override;
    // Pointer entry and exit are the only hover sources declared here, and both go through
    // setHovered rather than writing the flag directly.
    void enterEvent(QEnterEvent*) override { setHovered(true); }
    void leaveEvent(QEvent*) override { setHovered(false); }
    void focusInEvent(QFocusEvent*) override { update(); }
    void focusOutEvent(QFocusEvent*) override { update(); }

private:
    QString title_;
    Style style_;
    std::function<void()> action_;
    bool hovered_ = false;
    design::AnimatedValue hover_;
    design::PressBehaviour press_;
};

} // namespace velmo::startup
