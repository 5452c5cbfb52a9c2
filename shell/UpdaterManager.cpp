/*
 * Drives update checks through one checker, with inFlight_ keeping a second check from starting
 * while one runs. A self-rearming hourly timer and a one-shot background timer both start checks,
 * and the user's request either starts one or marks the running one as user-started. finished
 * records the outcome in the published fields and decides what the presenter shows.
 */
#include "shell/UpdaterManager.h"

#include "core/StateKeys.h"
#include "diagnostics/Diagnostics.h"
#include "runtime/Log.h"

#include <utility>

namespace velmo::shell {

using Kind = platform::UpdateCheckResult::Kind;

bool updateKeyConfigured(std::string_view key) {
    return !key.empty() && key.find("REPLACE_WITH") == std::string_view::npos;
}

bool updatesConfigured(std::string_view key, std::string_view feedUrl) {
    return updateKeyConfigured(key) && feedUrl.starts_with("https://") &&
           feedUrl.size() > std::string_view("https://").size();
}

// The published fields are built from the parameter's scheduler because deps_ is declared after
// them and is not yet initialised.
UpdaterManager::UpdaterManager(Dependencies deps)
    : lastUpdateError(deps.scheduler, std::nullopt), lastUpdateCheck(deps.scheduler, std::nullopt),
      deps_(std::move(deps)) {
    if (!isConfigured()) {
        return;
    }
    armAutomaticCheck();
    background_ =
        deps_.scheduler.after(kBackgroundCheckDelay, [this] { checkInBackgroundIfReady(); });
}

void UpdaterManager::armAutomaticCheck() {
    // Each firing arms the next one, so an hour skipped because a check was running does not end
    // the chain.
    automatic_ = deps_.scheduler.after(kCheckInterval, [this] {
        if (!inFlight_) {
            startCheck();
        }
        armAutomaticCheck();
    });
}

void UpdaterManager::checkForUpdates() {
    if (!isConfigured()) {
        return;
    }
    // Set even when a check is running, so that check's result is reported to the user.
    userWaiting_ = true;
    if (!inFlight_) {
        startCheck();
    }
}

void UpdaterManager::checkInBackgroundIfReady() {
    if (deps_.defaults.boolValue(core::kHasCompletedOnboardingKey).value_or(false) &&
        canCheckNow()) {
        startCheck();
    }
}

void UpdaterManager::startCheck() {
    inFlight_ = true;
    const auto alive = lifetime_.token();
    deps_.checker->check([this, alive](const platform::UpdateCheckResult& result) {
        if (!alive.cancelled()) {
            finished(result);
        }
    });
}

void UpdaterManager::finished(const platform::UpdateCheckResult& result) {
    inFlight_ = false;
    const bool userStarted = std::exchange(userWaiting_, false);
    if (result.kind == Kind::failed) {
        recordCheckFailure(result.error);
        return;
    }
    recordCheckSuccess();
    if (!deps_.presenter) {
        return;
    }
    // A background check that finds a version already shown stays silent, while a user-started
    // check shows it again.
    if (result.kind == Kind::updateAvailable && result.update) {
        // The hourly check must not bring the same offer back every hour once it was seen.
        if (userStarted || result.update->version != lastShownVersion_) {
            lastShownVersion_ = result.update->version;
            deps_.presenter->showUpdate(*result.update);
        }
    } else if (userStarted) {
        deps_.presenter->showNoUpdate();
    }
}

void UpdaterManager::recordCheckSuccess() {
    lastUpdateError.set(std::nullopt);
    lastUpdateCheck.set(deps_.scheduler.wallNow());
}

void UpdaterManager::recordCheckFailure(const std::string& text) {
    lastUpdateError.set(text);
    lastUpdateCheck.set(deps_.scheduler.wallNow());
    if (deps_.diagnosticsLog) {
        deps_.diagnosticsLog(diagnostics::Diagnostics::kWarn, "Update check failed: " + text);
    }
}

} // namespace velmo::shell
