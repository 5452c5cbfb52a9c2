#pragma once

#include "design/Kit.h"

#include <functional>

namespace velmo::design {

// The pill-shaped push button. Runs its action on a click inside the capsule, or on Space or
// Return while focused.
class GlassPillButton final : public KitWidget {
public:
    GlassPillButton(Kit& kit, QString title, std::function<void()> action,
                    QWidget* parent = nullptr);

    const QString& title() const { return title_; }
    void setTitle(QString title);
    bool hovered() const { return hovered_; }
    void setHovered(bool hovered);

    void setAccessibleTexts(QString name, QString hint);
    QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
    QString accessibleName() const override { return name_.isEmpty() ? title_ : name_; }
    QString accessibleHint() const override { return hint_; }
    bool accessiblePress() override;

    QMargins bleed() const override { return {10, 8, 10, 13}; }
    QSize sizeHint() const override;
    QSize frameSize() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override { setHovered(true); }
    void leaveEvent(QEvent*) override { setHovered(false); }
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void focusInEvent(QFocusEvent*) override { update(); }
    void focusOutEvent(QFocusEvent*) override { update(); }
    void lookChanged() override;

private:
    QString title_;
    std::function<void()> action_;
    bool hovered_ = false;
    bool pressed_ = false;
    AnimatedValue hover_;
    QString name_;
    QString hint_;
};

} // namespace velmo::design
