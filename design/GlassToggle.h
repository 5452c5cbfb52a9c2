#pragma once

#include "design/Kit.h"

#include <functional>

namespace velmo::design {

// The on/off switch. The owner of the value passes changes in with setOn() (the knob follows
// with a spring) and hears taps through onToggled. Space toggles it when focused.
class GlassToggle final : public KitWidget {
public:
    GlassToggle(Kit& kit, bool isOn, double width, double height, double knob, double inset,
                QWidget* parent = nullptr);

    bool isOn() const { return on_; }
    // A change from outside; animates like a tap.
    void setOn(bool on);
    void setOnToggled(std::function<void(bool)> fn) { onToggled_ = std::move(fn); }

    bool pressing() const { return pressing_; }
    // The knob's left edge within the frame, as presented now.
    double knobOffset() const;

    void setAccessibleTexts(QString name, QString hint);
    QAccessible::Role accessibleRole() const override { return QAccessible::CheckBox; }
    QString accessibleName() const override { return name_; }
    QString accessibleValue() const override;
    QString accessibleHint() const override { return hint_; }
    std::optional<bool> accessibleChecked() const override { return on_; }
    bool accessiblePress() override;

    QMargins bleed() const override { return {4, 4, 4, 5}; }
    QSize sizeHint() const override;

    static Animation changeAnimation() { return Animation::spring(0.28, 0.78); }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void focusInEvent(QFocusEvent*) override { update(); }
    void focusOutEvent(QFocusEvent*) override { update(); }

private:
    void toggleByUser();
    bool hit(const QPointF& pos) const;

    bool on_;
    double width_, height_, knob_, inset_;
    bool pressing_ = false;
    AnimatedValue progress_; // 0 off ... 1 on
    std::function<void(bool)> onToggled_;
    QString name_;
    QString hint_;
};

} // namespace velmo::design
