#pragma once

#include "runtime/Published.h"

namespace velmo::runtime {
class UserDefaults;
}

namespace velmo::core {

// Which onboarding step the user is at, worked out from two stored flags so onboarding resumes
// where it stopped. The shell reads it to choose between onboarding and the popover, to dim the
// dial, and to hold back the crash-report check until onboarding is over. Main thread only.
class OnboardingFlowState {
public:
    enum class Step { helper, done, finished };

    OnboardingFlowState(runtime::Scheduler& scheduler, runtime::UserDefaults& defaults);
    OnboardingFlowState(const OnboardingFlowState&) = delete;
    OnboardingFlowState& operator=(const OnboardingFlowState&) = delete;

    // Published only when it changes (see refreshStep).
    runtime::Published<Step> step;
    // The preview pins the helper step; a plain flag, so setting it alone publishes nothing.
    bool previewForce = false;

    // Recomputes the step and assigns it only when it differs from the current one: the step's
    // subscribers rebuild windows, and an unchanged step must not make them do so.
    void refreshStep();
    bool isFinished() const { return step.get() == Step::finished; }

    // The step the stored flags and the preview give.
    static Step stepFor(bool previewForce, bool hasCompletedOnboarding, bool hasSeenDoneScreen);

private:
    runtime::UserDefaults* defaults_;
};

} // namespace velmo::core
