#pragma once

#include "design/Kit.h"
#include "runtime/CancelToken.h"
#include "windows/common/OnboardingTheme.h"
#include "windows/onboarding/HelperScreenModel.h"

#include <memory>

namespace velmo::design {
class AppMark;
}

namespace velmo::windows {

class CrossFade;
class OnboardingCard;
class PreviewPickerBar;
class PrimaryButton;
class ScreenTitle;
class SecondaryButton;
class TextBlock;

// The first onboarding screen: the helper installed and approved, or what stands in the way.
// It draws its model's content and hands its buttons to the model; each new situation fades
// in over 0.22 s. In the preview the picker bar floats over its top. When it comes into view it
// asks its model to appear; when it is hidden for good (replaced, or its window closed) the
// model retires.
class HelperScreenView final : public design::KitWidget {
public:
    static constexpr double kHeight = 600;
    static constexpr double kMarkSize = 88;
    static constexpr double kMarkTop = 28;
    static constexpr double kTitleTop = 24;
    static constexpr double kSentenceTop = 4;
    static constexpr double kSentenceInset = 32;
    static constexpr double kSentenceMaxWidth = 380;
    static constexpr double kCardTop = 24;
    static constexpr double kInset = 28;
    static constexpr double kBottom = 24;
    static constexpr double kBarTop = 4;
    static constexpr double kFadeSeconds = 0.22;

    HelperScreenView(design::Kit& kit, const OnboardingTheme& theme, HelperScreenServices services,
                     QWidget* parent = nullptr);
    ~HelperScreenView() override;

    HelperScreenModel& model() { return model_; }

    // What it shows, for tests and for assistive technologies' sake.
    ScreenTitle& title() const { return *title_; }
    TextBlock& sentence() const { return *sentence_; }
    OnboardingCard& card() const { return *card_; }
    PrimaryButton& primaryButton() const { return *primary_; }
    SecondaryButton* secondaryButton() const { return secondary_; }
    PreviewPickerBar* previewBar() const { return bar_; }
    bool fading() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    void contentChanged(bool animated);
    void build();
    void layoutContent();
    void paintBackdrop(QPainter& p);
    QImage snapshot();

    OnboardingTheme theme_;
    runtime::Scheduler* sched_;
    HelperScreenModel model_;
    HelperScreenState shownState_;
    QWidget* content_;
    design::AppMark* mark_;
    ScreenTitle* title_ = nullptr;
    TextBlock* sentence_ = nullptr;
    OnboardingCard* card_ = nullptr;
    SecondaryButton* secondary_ = nullptr;
    PrimaryButton* primary_ = nullptr;
    CrossFade* fade_;
    PreviewPickerBar* bar_ = nullptr;
    bool appeared_ = false;
    runtime::Lifetime lifetime_;
};

} // namespace velmo::windows
