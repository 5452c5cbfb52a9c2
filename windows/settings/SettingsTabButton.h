#pragma once

#include "core/NotificationNames.h"
#include "design/Kit.h"
#include "design/PressBehaviour.h"

#include <functional>
#include <optional>

namespace velmo::windows {

// One tab of the settings sidebar: its symbol and title on the selection pill when selected, on
// a faint fill while hovered. A plain button: no focus ring.
class SettingsTabButton final : public design::KitWidget {
public:
    struct Colors {
        design::Color icon;
        design::Color title;
        bool operator==(const Colors&) const = default;
    };
    // Selected wins over hovered.
    static Colors colors(bool selected, bool hovered, bool dark);

    SettingsTabButton(design::Kit& kit, core::VelmoSettingsTab tab, std::function<void()> press,
                      std::function<void(bool)> hover, QWidget* parent = nullptr);

    core::VelmoSettingsTab tab() const { return tab_; }
    bool isSelected() const { return selected_; }
    bool isHovered() const { return hovered_; }
    // Moves the pill in or out with `animation` (at once without one).
    void setSelected(bool selected, std::optional<design::Animation> animation);
    void setHovered(bool hovered);
    // How far the pill has come in, as drawn now.
    double pillPresence() const;
    // The colours as drawn now: the pill's presence blends unselected into selected.
    Colors currentColors() const;
    QFont titleFont() const;

    static constexpr double kCornerRadius = 9;
    static constexpr double kPadH = 10;
    static constexpr double kPadV = 7;
    static constexpr double kIconFrame = 18;
    static constexpr double kSpacing = 10;
    static constexpr double kTitlePx = 13;

    QSize sizeHint() const override;
    QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
    QString accessibleName() const override;
    QString accessibleHint() const override;
    std::optional<bool> accessibleSelected() const override { return selected_; }
    bool accessibleChildrenHidden() const override { return true; }

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    void paintPill(QPainter& p, const QRectF& frame, double opacity) const;
    void paintHoverFill(QPainter& p, const QRectF& frame) const;

    core::VelmoSettingsTab tab_;
    std::function<void(bool)> hover_;
    bool selected_ = false;
    bool hovered_ = false;
    design::AnimatedValue pill_;
    design::PressBehaviour press_;
};

} // namespace velmo::windows
