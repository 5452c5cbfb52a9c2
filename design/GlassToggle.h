#pragma once

#include "design/Kit.h"
#include "design/PressBehaviour.h"

#include <functional>

namespace velmo::design {

// The on/off switch. The owner of the value passes changes in with setOn() (the knob follows
// with a spring) and hears taps through onToggled. Space, Return or Enter toggles it when
// focused.
class GlassToggle final : public KitWidget {
public:
    // The switch's measures in points.
    struct Metrics {
        double width = 0;
        double height = 0;
        double knob = 0;  // the knob's diameter
        double inset = 0; // room between the knob and the track's ends
        // The knob shrinks to this while pressed.
        double pressedKnobScale = 0.94;

        // The switch at the end of a settings row.
        static constexpr Metrics settingsRow() {
            return {.width = 32, .height = 18, .knob = 14, .inset = 2};
        }
        bool operator==(const Metrics&) const = default;
    };

    GlassToggle(Kit& kit, bool isOn, Metrics metrics, QWidget* parent = nullptr);

    bool isOn() const { return on_; }
    // A change from outside; animates like a tap.
    void setOn(bool on);
    void setOnToggled(std::function<void(bool)> fn) { onToggled_ = std::move(fn); }

    const Metrics& metrics() const { return metrics_; }
    bool pressed() const { return press_.pressed(); }
    // The knob's left edge within the frame, as presented now.
    double knobOffset() const;

    void setAccessibleTexts(QString name, QString hint);
    QAccessible::Role accessibleRole() const override { return QAccessible::CheckBox; }
    QString accessibleName() const override { return name_; }
    QString accessibleValue() const override;
    QString accessibleHint() const override { return hint_; }
    std::optional<bool> accessibleChecked() const override { return on_; }

    QMargins bleed() const override { return {4, 4, 4, 5}; }
    QSize sizeHint() const override;

    static Animation changeAnimation() { return Animation::spring(0.28, 0.78); }

protected:
    void paintEvent(QPaintEvent*) override;
    void focusInEvent(QFocusEvent*) override { update(); }
    void focusOutEvent(QFocusEvent*) override { update(); }

private:
    void toggleByUser();

    bool on_;
    Metrics metrics_;
    AnimatedValue progress_; // 0 off ... 1 on
    std::function<void(bool)> onToggled_;
    QString name_;
    QString hint_;
    PressBehaviour press_;
};

} // namespace velmo::design
