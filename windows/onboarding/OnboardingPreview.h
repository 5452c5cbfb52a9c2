#pragma once

#include "core/OnboardingFlowState.h"
#include "helperclient/InstallStatus.h"
#include "runtime/Published.h"

#include <optional>
#include <string_view>
#include <vector>

namespace velmo::windows {

// What the onboarding preview shows while the flow state's `previewForce` is on: the step whose
// screen the window shows, and the helper status the helper screen shows instead of the real
// one. The preview bar sets both; nothing here is stored or reaches the helper. They live beside
// the flow state rather than in it because the status type belongs to the helper client, above
// the shell's shared state. Kept for the life of the process, so a reopened preview shows the
// last choice. Main thread only.
struct OnboardingPreview {
    using Step = core::OnboardingFlowState::Step;

    explicit OnboardingPreview(runtime::Scheduler& scheduler)
        : selectedStep(scheduler, Step::helper), helperStatusOverride(scheduler, std::nullopt) {}
    OnboardingPreview(const OnboardingPreview&) = delete;
    OnboardingPreview& operator=(const OnboardingPreview&) = delete;

    runtime::Published<Step> selectedStep;
    // None until a status is picked; there is no choice that clears it again.
    runtime::Published<std::optional<helperclient::InstallStatus>> helperStatusOverride;

    struct StepChoice {
        std::string_view label;
        Step step;
    };
    struct StatusChoice {
        std::string_view label;
        helperclient::InstallStatus status;
    };
    // The bar's choices, in the order it shows them.
    static std::vector<StepChoice> stepChoices() {
        return {{"Helper", Step::helper}, {"Done", Step::done}};
    }
    static std::vector<StatusChoice> statusChoices() {
        using S = helperclient::InstallStatus;
        return {{"Initial", S::notRegistered()},
                {"Awaiting", S::requiresApproval()},
                {"Enabled", S::enabled()},
                {"Not found", S::notFound()}};
    }
};

} // namespace velmo::windows
