#pragma once

#include "design/Kit.h"
#include "design/values/Animation.h"
#include "runtime/CancelToken.h"
#include "windows/common/OnboardingTheme.h"

#include <string>

namespace velmo::core {
class OnboardingFlowState;
}
namespace velmo::runtime {
class Scheduler;
}

namespace velmo::windows {

class PrimaryButton;
class ScreenTitle;
class TextBlock;

// The last onboarding screen: setup is complete, here is how to polish, and "Start using Velmo"
// confirms it (in the preview, ends the preview), after which the window closes. Its checkmark
// pops in each time a screen is built and comes into view.
class OnboardingDoneView final : public design::KitWidget {
public:
    static constexpr double kHeight = 600;
    static constexpr double kBadgeTop = 36;
    static constexpr double kBadgeGlow = 140;
    static constexpr double kBadgeDisc = 92;
    static constexpr double kCheckPx = 40;
    static constexpr double kTitleTop = 24;
    static constexpr double kSentenceTop = 6;
    static constexpr double kSentenceInset = 32;
    static constexpr double kSentenceMaxWidth = 360;
    static constexpr double kButtonInset = 28;
    // The checkmark grows from this scale and fades in.
    static constexpr double kCheckStartScale = 0.4;
    static constexpr design::Color kCheckColor =
        design::Color::srgb(42.0 / 255, 138.0 / 255, 82.0 / 255);

    OnboardingDoneView(design::Kit& kit, const OnboardingTheme& theme,
                       runtime::Scheduler& scheduler, core::OnboardingFlowState& flow,
                       QWidget* parent = nullptr);
    ~OnboardingDoneView() override;

    // The screen's sentence, in the platform's words.
    static std::string sentenceText();

    // What "Start using Velmo", Return and Enter do.
    void startUsingVelmo();

    PrimaryButton& button() const { return *button_; }
    ScreenTitle& title() const { return *title_; }
    TextBlock& sentence() const { return *sentence_; }
    // The checkmark's pop: 0 before it appears, 1 once it has popped in.
    double checkPop() const { return pop_.value(); }
    bool popping() const { return pop_.animating(); }
    QPointF badgeCentre() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    void paintBadge(QPainter& p);
    QRect badgeRect() const;

    OnboardingTheme theme_;
    runtime::Scheduler& sched_;
    core::OnboardingFlowState& flow_;
    ScreenTitle* title_;
    TextBlock* sentence_;
    PrimaryButton* button_;
    design::AnimatedValue pop_;
    bool appeared_ = false;
    runtime::Lifetime lifetime_;
};

} // namespace velmo::windows
