#pragma once

#include "design/Kit.h"
#include "startup/StartupItem.h"

namespace velmo::startup {

// The line under a row's description: a status dot, the power status, and where the item came
// from, how old it is and who put it there, cut with an ellipsis when it does not fit. Read as
// one element. The age is worked out against the scheduler's wall clock at each paint, so the
// wording moves on by itself whenever the screen redraws.
class MetaLine final : public design::KitWidget {
public:
    MetaLine(design::Kit& kit, StartupItem item, QWidget* parent = nullptr);

    void setItem(StartupItem item);
    const StartupItem& item() const { return item_; }

    QString detailText() const;
    design::Color dotColor() const;
    design::Color statusColor() const;

    // The line's height, without working out its width (which shapes its texts).
    int lineHeight() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, lineHeight()}; }
    QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }
    QString accessibleName() const override;
    bool accessibleChildrenHidden() const override { return true; }

    static constexpr double kDot = 6;
    static constexpr double kDotGap = 6;
    static constexpr double kPx = 11;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    StartupItem item_;
};

} // namespace velmo::startup
