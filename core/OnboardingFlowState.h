#pragma once

#include "runtime/Published.h"

namespace velmo::runtime {
class UserDefaults;
}

namespace velmo::core {

// Which onboarding step the user is at, worked out from two stored flags so onboarding resumes
// where it stopped. The shell reads it to choose between onboarding and the popover, to dim the
// dial, and to hold back the crash-report check until onboarding is over; the onboarding screens
// move it on. Main thread only.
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

    // The helper step is complete. Outside the preview it is stored and the step follows the
    // flags (done, or finished when the done screen was already confirmed). In the preview
    // nothing is stored and `done` is assigned even when it is already the step: the onboarding
    // window rebuilds on every assignment, and the preview shows whichever step was picked.
    void completeHelperStep();
    // The done screen's confirmation. Outside the preview it is stored and the step follows;
    // in the preview it ends the preview and assigns `finished` without storing anything.
    void confirmDoneScreen();

    // The step the stored flags and the preview give.
    static Step stepFor(bool previewForce, bool hasCompletedOnboarding, bool hasSeenDoneScreen);

private:
    runtime::UserDefaults* defaults_;
};

} // namespace velmo::core
