#pragma once

#include "design/Kit.h"
#include "design/PressBehaviour.h"

#include <QFocusEvent>
#include <functional>

namespace velmo::windows {

// Whether a focus change shows the focus ring: only when the keyboard moved the focus there, not
// when a click did.
bool focusRingFor(const QFocusEvent& event);

// The room between a button's title and its edges.
struct ButtonPadding {
    double horizontal = 18;
    double vertical = 8;
};

// The teal button that moves onboarding on ("Install Helper", "Continue", "Start using Velmo").
// Dimmed, it loses its shadow, fades to 0.55 and takes no presses; the screens dim it exactly
// when it must not act.
class PrimaryButton final : public design::KitWidget {
public:
    using Padding = ButtonPadding;
    static constexpr double kCornerRadius = 8;
    static constexpr double kDimmedOpacity = 0.55;

    PrimaryButton(design::Kit& kit, QString title, std::function<void()> action,
                  Padding padding = {}, QWidget* parent = nullptr);

    const QString& title() const { return title_; }
    bool dimmed() const { return dimmed_; }
    // Dims and disables it, or undims and enables it.
    void setDimmed(bool dimmed);
    bool pressed() const { return press_.pressed(); }
    design::Shadow shadow() const;

    void setAccessibleTexts(QString name, QString hint);
    QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
    QString accessibleName() const override { return name_.isEmpty() ? title_ : name_; }
    QString accessibleHint() const override { return hint_; }

    QMargins bleed() const override;
    QSize frameSize() const;
    QSize sizeHint() const override { return frameSize().grownBy(bleed()); }

protected:
    void paintEvent(QPaintEvent*) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent*) override { update(); }

private:
    QString title_;
    std::function<void()> action_;
    Padding padding_;
    bool dimmed_ = false;
    QString name_;
    QString hint_;
    bool ringed_ = false;
    design::PressBehaviour press_;
};

// The quiet button of the problem card and of the waiting state's bottom row. Never disabled.
class SecondaryButton final : public design::KitWidget {
public:
    static constexpr double kPadH = 14;
    static constexpr double kPadV = 8;

    SecondaryButton(design::Kit& kit, QString title, std::function<void()> action,
                    QWidget* parent = nullptr);

    const QString& title() const { return title_; }
    design::Color titleColor() const;
    bool pressed() const { return press_.pressed(); }

    void setAccessibleHint(QString hint) { hint_ = std::move(hint); }
    QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
    QString accessibleName() const override { return title_; }
    QString accessibleHint() const override { return hint_; }

    // Room for the focus ring.
    QMargins bleed() const override { return {3, 3, 3, 3}; }
    QSize frameSize() const;
    QSize sizeHint() const override { return frameSize().grownBy(bleed()); }

protected:
    void paintEvent(QPaintEvent*) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent*) override { update(); }

private:
    QString title_;
    std::function<void()> action_;
    QString hint_;
    bool ringed_ = false;
    design::PressBehaviour press_;
};

} // namespace velmo::windows
