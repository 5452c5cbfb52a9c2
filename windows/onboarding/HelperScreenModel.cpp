#include "windows/onboarding/HelperScreenModel.h"

#include "core/OnboardingFlowState.h"
#include "helperclient/HelperManager.h"
#include "platform/Announcer.h"
#include "platform/Desktop.h"
#include "shell/NudgeNotifier.h"
#include "windows/onboarding/OnboardingPreview.h"

#include <filesystem>

namespace velmo::windows {

using helperclient::HelperManager;
using helperclient::InstallStatus;

HelperScreenModel::HelperScreenModel(HelperScreenServices services) : s_(std::move(services)) {
    content_ = computeContent();
    // The first delivery of each is the current value, which changes nothing.
    subs_ += s_.helper.status.subscribe([this](const InstallStatus&) { recompute(); });
    subs_ += s_.helper.approvalStarted.subscribe([this](bool) { recompute(); });
    subs_ += s_.preview.helperStatusOverride.subscribe(
        [this](const std::optional<InstallStatus>&) { recompute(); });
}

HelperScreenModel::~HelperScreenModel() = default;

bool HelperScreenModel::previewOn() const {
    return s_.flow.previewForce;
}

InstallStatus HelperScreenModel::displayedStatus() const {
    if (s_.flow.previewForce) {
        if (const auto& picked = s_.preview.helperStatusOverride.get()) {
            return *picked;
        }
    }
    return s_.helper.status.get();
}

HelperScreenContent HelperScreenModel::computeContent() const {
    const bool previewSupplied =
        s_.flow.previewForce && s_.preview.helperStatusOverride.get().has_value();
    const bool approvalInHand = previewSupplied || s_.helper.approvalStarted.get();
    return helperScreenContent(
        helperScreenState(s_.helper.isInApplicationsFolder(), displayedStatus(), approvalInHand),
        isInstalling_);
}

void HelperScreenModel::recompute() {
    if (retired_) {
        return;
    }
    auto next = computeContent();
    if (next == content_) {
        return;
    }
    // Only a new situation moves the screen; a dimmed or undimmed button just redraws.
    const bool animated = next.state != content_.state;
    content_ = std::move(next);
    notify(animated);
    announceIfChanged();
}

void HelperScreenModel::notify(bool animated) {
    if (onChange_) {
        onChange_(animated);
    }
}

void HelperScreenModel::appear() {
    if (retired_) {
        return;
    }
    appeared_ = true;
    s_.helper.refreshStatus();
    // The refreshed status is read at once, so the first announcement already tells the truth.
    recompute();
    announceIfChanged();
}

void HelperScreenModel::announceIfChanged() {
    if (!appeared_ || retired_) {
        return;
    }
    std::string sentence = content_.announcement();
    if (sentence == lastAnnounced_) {
        return;
    }
    lastAnnounced_ = std::move(sentence);
    s_.announcer.announce(lastAnnounced_);
}

void HelperScreenModel::retire() {
    retired_ = true;
    subs_.clear();
    lifetime_.cancel();
}

void HelperScreenModel::perform(HelperAction action) {
    if (retired_) {
        return;
    }
    switch (action) {
    case HelperAction::installHelper:
        installHelper();
        break;
    case HelperAction::openApplicationsFolder:
        openApplicationsFolder();
        break;
    case HelperAction::openApproval:
        openApproval();
        break;
    case HelperAction::finishHelperStep:
        finishHelperStep();
        break;
    case HelperAction::none:
        break;
    }
}

void HelperScreenModel::installHelper() {
    isInstalling_ = true;
    recompute();
    s_.helper.registerHelper();
    installTask(this, lifetime_.token());
}

runtime::Task<> HelperScreenModel::installTask(HelperScreenModel* self,
                                               runtime::CancelToken alive) {
    // The daemon's status settles a moment after registering.
    co_await self->s_.scheduler.sleep(kSettlePause, alive);
    if (alive.cancelled()) {
        co_return;
    }
    auto& helper = self->s_.helper;
    helper.refreshStatus();
    // The real status decides, never the preview's: only a real wait needs a prompt.
    if (helper.status.get().kind() == InstallStatus::Kind::requiresApproval) {
        helper.openApproval(HelperManager::ApprovalCause::userAction);
    }
    // Each install ends its own wait, even when another one is still running.
    self->isInstalling_ = false;
    self->recompute();
}

void HelperScreenModel::openApplicationsFolder() {
    const std::string& exe = s_.appExecutable;
    const bool present = s_.fileExists ? s_.fileExists(exe) : std::filesystem::exists(exe);
    s_.desktop.revealFile(present ? exe : std::filesystem::path(exe).parent_path().string());
}

void HelperScreenModel::openApproval() {
    s_.helper.openApproval(HelperManager::ApprovalCause::userAction);
}

void HelperScreenModel::finishHelperStep() {
    // The answer goes to the notifier whenever it comes; the step does not wait for it.
    s_.nudges.requestAuthorization();
    s_.flow.completeHelperStep();
}

} // namespace velmo::windows
