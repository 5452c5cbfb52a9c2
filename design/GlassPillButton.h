#pragma once

#include "design/Kit.h"
#include "design/PressBehaviour.h"

#include <functional>

namespace velmo::design {

// The pill-shaped push button. Runs its action on a click inside the capsule, or on Space,
// Return or Enter while focused. A press does not change its look: the hover lift is its only
// motion.
class GlassPillButton final : public KitWidget {
public:
    GlassPillButton(Kit& kit, QString title, std::function<void()> action,
                    QWidget* parent = nullptr);

    const QString& title() const { return title_; }
    void setTitle(QString title);
    bool hovered() const { return hovered_; }
    bool pressed() const { return press_.pressed(); }
    void setHovered(bool hovered);

    void setAccessibleTexts(QString name, QString hint);
    QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
    QString accessibleName() const override { return name_.isEmpty() ? title_ : name_; }
    QString accessibleHint() const override { return hint_; }

    QMargins bleed() const override { return {10, 8, 10, 13}; }
    QSize sizeHint() const override;
    QSize frameSize() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override { setHovered(true); }
    void leaveEvent(QEvent*) override { setHovered(false); }
    void focusInEvent(QFocusEvent*) override { update(); }
    void focusOutEvent(QFocusEvent*) override { update(); }
    void lookChanged() override;

private:
    // The capsule's room around its title.
    static constexpr double kPadH = 14;
    static constexpr double kPadV = 5;

    QString title_;
    std::function<void()> action_;
    bool hovered_ = false;
    AnimatedValue hover_;
    QString name_;
    QString hint_;
    PressBehaviour press_;
};

} // namespace velmo::design
