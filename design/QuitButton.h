#pragma once

#include "design/Kit.h"
#include "design/PressBehaviour.h"

#include <functional>

namespace velmo::design {

// The settings window's quit button: a quiet capsule that firms up under the pointer and
// shrinks a little while pressed.
class QuitButton final : public KitWidget {
public:
    QuitButton(Kit& kit, QString title, std::function<void()> action, QWidget* parent = nullptr);

    bool hovered() const { return hovered_; }
    bool pressed() const { return press_.pressed(); }
    void setHovered(bool hovered);
    Color borderColor() const;

    QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
    QString accessibleName() const override { return title_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override { setHovered(true); }
    void leaveEvent(QEvent*) override { setHovered(false); }

private:
    // The capsule's room around its title, and how far a press shrinks it, title included.
    static constexpr double kPadH = 14;
    static constexpr double kPadV = 6;
    static constexpr double kPressedScale = 0.97;

    QString title_;
    std::function<void()> action_;
    bool hovered_ = false;
    PressBehaviour press_;
};

} // namespace velmo::design
