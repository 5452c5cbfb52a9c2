#pragma once

#include "design/Kit.h"

namespace velmo::popover {

// The product name in the popover's header, pressed into the glass: Fraunces 14.5 with a little
// tracking, a light line under the letters and a dark one over them. Its own face and shadows,
// not the settings window's letterpress text.
class LetterpressWordmark final : public design::KitWidget {
public:
    static constexpr double kPx = 14.5;
    static constexpr double kTracking = 0.2;

    explicit LetterpressWordmark(design::Kit& kit, QWidget* parent = nullptr);

    QString text() const { return text_; }
    design::Color textColor() const;
    design::Color highlightColor() const;
    design::Color shadowColor() const;
    // The highlight (radius 0.3, 0.6 down), then the shadow of text and highlight together
    // (radius 0.2, 0.3 up).
    design::Shadow highlight() const { return {highlightColor(), 0.3, {0, 0.6}}; }
    design::Shadow shade() const { return {shadowColor(), 0.2, {0, -0.3}}; }

    QFont font() const;
    QSize frameSize() const;
    QSize sizeHint() const override { return frameSize().grownBy(bleed()); }
    QMargins bleed() const override { return {1, 1, 1, 2}; }

    QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }
    QString accessibleName() const override { return text_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void lookChanged() override;

private:
    QString text_;
};

} // namespace velmo::popover
