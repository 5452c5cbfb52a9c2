#include "shell/NudgeNotifier.h"

#include "core/AppSettings.h"
#include "core/PlatformWords.h"
#include "core/StateKeys.h"
#include "helperclient/HelperManager.h"
#include "runtime/Log.h"
#include "shell/PolishRoutine.h"

#include <QUuid>
#include <fmt/format.h>

namespace velmo::shell {

using platform::NotificationPermission;
using platform::NotificationResponse;
using runtime::Log;
using runtime::logcat::nudge;

namespace {

std::string newUuid() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
}

} // namespace

NudgeNotifier::NudgeNotifier(Dependencies deps) : deps_(deps) {
    const auto alive = lifetime_.token();
    deps_.notifier.setResponseHandler([this, alive](const NotificationResponse& r) {
        if (!alive.cancelled()) {
            handle(r);
        }
    });
    registerCategories();
}

void NudgeNotifier::registerCategories() {
    deps_.notifier.setCategories({
        {kCategoryID, {{kActionID, "Polish Now"}}},
        {kHelperBrokenCategoryID,
         {{kHelperBrokenReinstallActionID, "Reinstall"}, {kHelperBrokenActionID, "Open Settings"}}},
    });
}

void NudgeNotifier::requestAuthorization() {
    const auto alive = lifetime_.token();
    deps_.notifier.requestAuthorization(
        [this, alive](NotificationPermission permission, const std::optional<std::string>& error) {
            if (!alive.cancelled()) {
                authorizationCompleted(permission, error);
            }
        });
}

void NudgeNotifier::authorizationCompleted(NotificationPermission permission,
                                           const std::optional<std::string>& error) {
    const bool granted = permission == NotificationPermission::granted;
    if (error) {
        Log::error(nudge, fmt::format("auth error: {}", *error));
    } else {
        Log::info(nudge, fmt::format("auth granted={}", granted ? "true" : "false"));
    }
    // Only a user's refusal turns the nudges off; a missing or broken notification server says
    // nothing about what the user wants.
    if (permission == NotificationPermission::denied) {
        const auto alive = lifetime_.token();
        deps_.scheduler.post([this, alive] {
            if (!alive.cancelled()) {
                deps_.settings.gentleNudges.set(false);
            }
        });
    }
}

void NudgeNotifier::evaluate(double progress, const core::AppSettings& settings) {
    if (!settings.gentleNudges.get() || settings.autoClear.get()) {
        return;
    }
    if (progress < kThreshold) {
        if (aboveThreshold_) {
            Log::info(nudge, "dropped below threshold — armed for next crossing");
        }
        aboveThreshold_ = false;
        return;
    }
    if (aboveThreshold_) {
        return;
    }
    aboveThreshold_ = true;
    if (lastNotified_ && deps_.scheduler.now() - *lastNotified_ < kCooldown) {
        Log::info(nudge, "crossed 90% but within cooldown — skipping");
        return;
    }
    postNudge();
}

void NudgeNotifier::postNudge() {
    platform::NotificationRequest request{
        newUuid(), kCategoryID, "Velmo",
        core::platformText("Your Mac is feeling full. A quick polish should help.")};
    deps_.notifier.post(std::move(request), [](std::optional<std::string> error) {
        if (error) {
            Log::error(nudge, fmt::format("post failed: {}", *error));
        }
    });
    lastNotified_ = deps_.scheduler.now();
    Log::info(nudge, "posted nudge with Polish Now action");
}

void NudgeNotifier::notifyHelperBroken() {
    auto& defaults = deps_.settings.defaults();
    if (!defaults.boolValue(core::kHasCompletedOnboardingKey).value_or(false)) {
        Log::debug(nudge, "helper-broken notification skipped: onboarding not complete");
        return;
    }
    if (const auto last = defaults.date(core::kHelperBrokenLastNotifiedAtKey)) {
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::seconds>(deps_.scheduler.wallNow() - *last);
        if (elapsed < kHelperBrokenCooldown) {
            Log::debug(nudge,
                       fmt::format("helper-broken notification skipped: within 24h cooldown ({}s)",
                                   elapsed.count()));
            return;
        }
    }
    platform::NotificationRequest request{
        "velmo.helperBroken." + newUuid(), kHelperBrokenCategoryID, "Velmo needs your attention",
        core::platformText(
            "The background helper isn't responding. Tap Reinstall to fix it, or Open "
            "Settings and approve Velmo under Allow in the Background.")};
    const auto alive = lifetime_.token();
    deps_.notifier.post(std::move(request), [this, alive](std::optional<std::string> error) {
        if (error) {
            Log::error(nudge, fmt::format("helper-broken notification post failed: {}", *error));
            return;
        }
        if (alive.cancelled()) {
            return;
        }
        deps_.settings.defaults().setDate(core::kHelperBrokenLastNotifiedAtKey,
                                          deps_.scheduler.wallNow());
        Log::info(nudge, "posted helper-broken notification with Open Settings action");
    });
}

runtime::Task<> NudgeNotifier::handle(NotificationResponse response) {
    return run(this, lifetime_.token(), std::move(response));
}

runtime::Task<> NudgeNotifier::run(NudgeNotifier* self, runtime::CancelToken alive,
                                   NotificationResponse response) {
    auto& helper = self->deps_.helper;
    if (response.category == kHelperBrokenCategoryID) {
        if (response.action == kHelperBrokenReinstallActionID) {
            co_await helper.reinstallIfStale(true);
        } else {
            helper.openApproval(helperclient::HelperManager::ApprovalCause::userAction);
        }
        co_return;
    }
    const bool polishAction =
        response.action == kActionID || response.action == platform::kDefaultNotificationAction;
    if (polishAction && helper.status.get() == helperclient::InstallStatus::enabled()) {
        co_await polish(self, alive);
    }
}

runtime::Task<> NudgeNotifier::polish(NudgeNotifier* self, runtime::CancelToken alive) {
    if (!alive.cancelled()) {
        co_await self->deps_.polish.run(PolishRoutine::kNudge);
    }
}

} // namespace velmo::shell
