#pragma once

#include "design/Kit.h"
#include "design/PressBehaviour.h"
#include "runtime/Subscription.h"
#include "windows/onboarding/OnboardingPreview.h"

#include <functional>
#include <vector>

class QMenu;

namespace velmo::windows {

class PreviewStatusMenu;

// One segment of the bar's step picker.
class PreviewSegment final : public design::KitWidget {
public:
    PreviewSegment(design::Kit& kit, QString label, std::function<void()> choose,
                   QWidget* parent = nullptr);

    const QString& label() const { return label_; }
    bool selected() const { return selected_; }
    void setSelected(bool selected);

    QAccessible::Role accessibleRole() const override { return QAccessible::RadioButton; }
    QString accessibleName() const override { return label_; }
    std::optional<bool> accessibleChecked() const override { return selected_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent*) override { update(); }

private:
    QString label_;
    bool selected_ = false;
    bool ringed_ = false;
    design::PressBehaviour press_;
};

// The floating bar of the onboarding preview: which screen the window shows, and which helper
// status the helper screen pretends. It changes only the preview's choices: nothing is stored,
// the helper is never asked, and the flow's step stays as it is.
class PreviewPickerBar final : public design::KitWidget {
public:
    static constexpr double kSpacing = 12;
    static constexpr double kPadH = 12;
    static constexpr double kPadV = 6;
    static constexpr double kStepPickerWidth = 220;
    static constexpr double kMinStepPickerWidth = 120;
    // The least room left between the capsule and the window's sides.
    static constexpr double kWindowMargin = 4;
    static constexpr double kStatusMenuWidth = 130;
    static constexpr double kControlHeight = 22;
    static constexpr double kDividerHeight = 14;

    PreviewPickerBar(design::Kit& kit, OnboardingPreview& preview, QWidget* parent = nullptr);
    ~PreviewPickerBar() override;

    // The choices, as a click makes them.
    void chooseStep(OnboardingPreview::Step step);
    void chooseStatus(const helperclient::InstallStatus& status);

    // What the bar shows.
    QString caption() const;
    OnboardingPreview::Step shownStep() const;
    bool statusMenuShown() const;
    // The status menu's label: the picked status's name, or empty while none is picked.
    QString statusMenuText() const;
    const std::vector<PreviewSegment*>& segments() const { return segments_; }
    double stepPickerWidth() const { return stepPickerWidth_; }

    design::Shadow shadow() const { return {design::Color::black(0.12), 8, {0, 3}}; }
    QMargins bleed() const override;
    // The capsule's size: its controls at their own widths, the step picker narrowed only where
    // `maxWidth` leaves less room than that.
    QSize frameSizeFor(double maxWidth) const;
    // Centres the capsule at the top of a window `windowWidth` wide, `top` below its edge.
    void placeIn(double windowWidth, double top);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QFont captionFont() const;
    double captionWidth() const;
    double fixedWidth() const;
    double stepPickerWidthFor(double maxWidth) const;
    void refresh();

    OnboardingPreview& preview_;
    std::vector<PreviewSegment*> segments_;
    PreviewStatusMenu* menu_;
    double stepPickerWidth_ = kStepPickerWidth;
    double windowWidth_ = 0;
    double top_ = 0;
    runtime::SubscriptionBag subs_;
};

} // namespace velmo::windows
