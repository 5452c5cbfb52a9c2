/*
 * Derives the onboarding step from the two stored flags. Each action method writes a flag and then
 * has refreshStep re-read the store, so the published step follows what is stored. In the preview,
 * steps are assigned directly and nothing is written.
 */
#include "core/OnboardingFlowState.h"

#include "core/StateKeys.h"
#include "runtime/UserDefaults.h"

namespace velmo::core {

OnboardingFlowState::OnboardingFlowState(runtime::Scheduler& scheduler,
                                         runtime::UserDefaults& defaults)
    : step(scheduler, Step::helper), defaults_(&defaults) {
    // The step starts at helper and then moves to the stored step; this publishes only when the
    // two differ.
    refreshStep();
}

OnboardingFlowState::Step OnboardingFlowState::stepFor(bool previewForce,
                                                       bool hasCompletedOnboarding,
                                                       bool hasSeenDoneScreen) {
    if (previewForce || !hasCompletedOnboarding) {
        return Step::helper;
    }
    // If completed is true and seen is false, the result is done; if both are true, it is
    // finished. If seen is true without completed, the result is helper, because the first test
    // wins.
    return hasSeenDoneScreen ? Step::finished : Step::done;
}

void OnboardingFlowState::refreshStep() {
    const Step next =
        stepFor(previewForce, defaults_->boolValue(kHasCompletedOnboardingKey).value_or(false),
                defaults_->boolValue(kHasSeenDoneScreenKey).value_or(false));
    if (next != step.get()) {
        step.set(next);
    }
}

void OnboardingFlowState::completeHelperStep() {
    if (previewForce) {
        step.set(Step::done);
        return;
    }
    defaults_->set(kHasCompletedOnboardingKey, true);
    refreshStep();
}

void OnboardingFlowState::confirmDoneScreen() {
    if (previewForce) {
        // Cleared before assigning, so any later refreshStep follows the stored flags again.
        previewForce = false;
        step.set(Step::finished);
        return;
    }
    defaults_->set(kHasSeenDoneScreenKey, true);
    refreshStep();
}

} // namespace velmo::core
