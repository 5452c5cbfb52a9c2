#pragma once

#include <functional>
#include <optional>
#include <string>

namespace velmo::core {

// User-defaults keys the shell keeps outside the settings store.
inline const std::string kLastLaunchedBuildKey = "velmo.lastLaunchedBuild";
inline const std::string kHasCompletedOnboardingKey = "hasCompletedOnboarding";
inline const std::string kHasSeenDoneScreenKey = "hasSeenDoneScreen";
inline const std::string kHelperBrokenLastNotifiedAtKey = "velmo.helperBroken.lastNotifiedAt";
// True once the popover's ring has filled from empty on its first showing; never reset.
inline const std::string kHasShownLaunchCeremonyKey = "hasShownLaunchCeremony";

inline const char* const kPreviewOnboardingVariable = "VELMO_PREVIEW_ONBOARDING";

// True only when the variable holds exactly "1".
inline bool
previewOnboardingRequested(const std::function<std::optional<std::string>(const char*)>& env) {
    const auto v = env(kPreviewOnboardingVariable);
    return v && *v == "1";
}

} // namespace velmo::core
