#pragma once

#include "design/Kit.h"

namespace velmo::popover {

// The "% LIGHTER" label under the headline: Geist 9 medium with wide tracking; accessibility
// reads its spoken form.
class LighterCaption final : public design::KitWidget {
public:
    static constexpr double kPx = 9;
    static constexpr double kTracking = 1.6;

    explicit LighterCaption(design::Kit& kit, QWidget* parent = nullptr);

    void setTexts(const QString& text, const QString& name);
    QFont font() const;
    int textHeight() const;

    QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }
    QString accessibleName() const override { return name_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString text_;
    QString name_;
};

} // namespace velmo::popover
