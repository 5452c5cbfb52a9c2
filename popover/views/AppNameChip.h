#pragma once

#include "popover/views/CulpritNames.h"
#include "popover/views/PopoverButton.h"

namespace velmo::popover {

// One application's name in the culprit sentence, clickable to quit it. Its layout size is the
// text's; the tint behind it (2 points above and below, 5 to the sides) and its 1.06 hover scale
// paint beyond that, in the room bleed() gives. Hover springs (0.32 s, 0.68); a press squeezes it
// with ChipPressStyle. Tool tip, accessible name and hint name the app.
class AppNameChip final : public PopoverButton {
public:
    static constexpr double kHoverScale = 1.06;

    AppNameChip(design::Kit& kit, CulpritName culprit, std::function<void()> action,
                QWidget* parent = nullptr);

    const CulpritName& culprit() const { return culprit_; }
    QString name() const { return culprit_.name; }

    // The text's colour and the tint for a hover progress (0...1), in the current look.
    design::Color textColor(double hover) const;
    design::Color tintColor(double hover) const;
    // The label's scale now: hover times press.
    double labelScale() const;

    QSize frameSize() const;
    QSize sizeHint() const override { return frameSize().grownBy(bleed()); }
    QMargins bleed() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    CulpritName culprit_;
};

} // namespace velmo::popover
