#pragma once

#include "design/Kit.h"

namespace velmo::design {

// The application's own icon (the window icon the app sets), stretched to a square of `size`;
// an empty square of that size when there is no icon, so layouts do not move.
class AppMark final : public KitWidget {
public:
    AppMark(Kit& kit, double size, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QAccessible::Role accessibleRole() const override { return QAccessible::Graphic; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double size_;
};

} // namespace velmo::design
