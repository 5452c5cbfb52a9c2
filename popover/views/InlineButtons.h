#pragma once

#include "popover/views/PopoverButton.h"

namespace velmo::popover {

// The capsule buttons of the quit confirmation, at their ideal size. Hover eases out over 0.15 s,
// a press shrinks the capsule and its title to 0.97 over 0.1 s.
class InlineButton : public PopoverButton {
public:
    QString title() const { return title_; }
    QSize frameSize() const;
    QSize sizeHint() const override { return frameSize(); }
    QString accessibleName() const override;

    // The capsule's fill and the title's colour for a hover progress, in the current look.
    virtual design::Color fillColor(double hover) const = 0;
    virtual design::Color titleColor() const = 0;

protected:
    InlineButton(design::Kit& kit, QString title, design::Weight weight, double padH,
                 std::function<void()> action, QWidget* parent);
    void paintEvent(QPaintEvent*) override;
    void lookChanged() override;

private:
    static constexpr double kPadV = 4;

    QString title_;
    design::Weight weight_;
    double padH_;
};

// The quiet one ("Cancel"): no fill until hovered, a soft title.
class InlineQuietButton final : public InlineButton {
public:
    InlineQuietButton(design::Kit& kit, QString title, std::function<void()> action,
                      QWidget* parent = nullptr);
    design::Color fillColor(double hover) const override;
    design::Color titleColor() const override;
};

// The prominent one ("Quit"): a filled capsule that firms up under the pointer, white title in
// both looks.
class InlineProminentButton final : public InlineButton {
public:
    InlineProminentButton(design::Kit& kit, QString title, std::function<void()> action,
                          QWidget* parent = nullptr);
    design::Color fillColor(double hover) const override;
    design::Color titleColor() const override;
};

} // namespace velmo::popover
