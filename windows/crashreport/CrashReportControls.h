#pragma once

#include "design/Kit.h"
#include "design/PressBehaviour.h"
#include "windows/common/LookColor.h"

#include <functional>

namespace velmo::design {
class LetterpressText;
}

namespace velmo::windows {

// The row that shows and hides the report's text: a chevron, "View report" or "Hide report",
// and the report's summary on one line, cut at its end when it is too long.
class ReportDisclosure final : public design::KitWidget {
public:
    static constexpr double kPadH = 14;
    static constexpr double kPadV = 10;
    static constexpr double kSpacing = 8;
    static constexpr double kChevronFrame = 12;
    static constexpr double kChevronPx = 10;
    static constexpr double kCornerRadius = 8;

    ReportDisclosure(design::Kit& kit, QString summary, std::function<void()> toggle,
                     QWidget* parent = nullptr);

    void setExpanded(bool expanded);
    bool expanded() const { return expanded_; }
    QString label() const;
    const char* chevron() const { return expanded_ ? "chevron.down" : "chevron.right"; }
    const QString& summary() const { return summary_; }
    // The summary as drawn in the room the row leaves it.
    QString shownSummary() const;
    bool pressed() const { return press_.pressed(); }

    QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
    QString accessibleName() const override;
    QString accessibleValue() const override;
    QString accessibleHint() const override;
    bool accessibleChildrenHidden() const override { return true; }

    QMargins bleed() const override { return {3, 3, 3, 3}; } // the focus ring
    // The frame's height; its width is the column's.
    double frameHeight() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void focusInEvent(QFocusEvent*) override { update(); }
    void focusOutEvent(QFocusEvent*) override { update(); }

private:
    static constexpr double kSummaryGap = 16;
    QRectF summaryRect() const;

    QString summary_;
    bool expanded_ = false;
    design::PressBehaviour press_;
};

// A checkbox with its label, the box drawn in the kit's colours of the look.
class ReportCheckbox final : public design::KitWidget {
public:
    static constexpr double kBox = 14;
    static constexpr double kGap = 7;
    static constexpr double kLabelPx = 11;

    ReportCheckbox(design::Kit& kit, QString label, QWidget* parent = nullptr);

    bool isChecked() const { return checked_; }
    void setChecked(bool checked);
    const QString& label() const { return label_; }
    design::Color labelColor() const;

    QAccessible::Role accessibleRole() const override { return QAccessible::CheckBox; }
    QString accessibleName() const override { return label_; }
    std::optional<bool> accessibleChecked() const override { return checked_; }

    QMargins bleed() const override { return {3, 3, 3, 3}; } // the focus ring
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void focusInEvent(QFocusEvent*) override { update(); }
    void focusOutEvent(QFocusEvent*) override { update(); }

private:
    QString label_;
    bool checked_ = false;
    design::PressBehaviour press_;
};

// The two buttons of the window's last row: the quiet "Not this time" and the teal "Send
// report" with its paper plane and shadow.
class ReportButton final : public design::KitWidget {
public:
    enum class Kind { notThisTime, send };
    static constexpr double kCornerRadius = 8;
    static constexpr double kPadV = 9;
    static constexpr double kIconPx = 11;
    static constexpr double kIconGap = 6;

    ReportButton(design::Kit& kit, Kind kind, std::function<void()> action,
                 QWidget* parent = nullptr);

    Kind kind() const { return kind_; }
    QString title() const;
    double padH() const { return kind_ == Kind::send ? 22 : 18; }
    LookColor titleColor() const;
    design::Shadow shadow() const;
    bool pressed() const { return press_.pressed(); }

    QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
    QString accessibleName() const override;
    QString accessibleHint() const override;
    bool accessibleChildrenHidden() const override { return true; }

    QMargins bleed() const override;
    QSize frameSize() const;
    QSize sizeHint() const override { return frameSize().grownBy(bleed()); }

protected:
    void paintEvent(QPaintEvent*) override;
    void focusInEvent(QFocusEvent*) override { update(); }
    void focusOutEvent(QFocusEvent*) override { update(); }

private:
    Kind kind_;
    std::function<void()> action_;
    design::PressBehaviour press_;
};

} // namespace velmo::windows
