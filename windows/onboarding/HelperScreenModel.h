#pragma once

#include "runtime/CancelToken.h"
#include "runtime/Subscription.h"
#include "runtime/Task.h"
#include "windows/onboarding/HelperScreenContent.h"

#include <functional>
#include <string>

namespace velmo::core {
class OnboardingFlowState;
}
namespace velmo::helperclient {
class HelperManager;
}
namespace velmo::platform {
class Announcer;
class Desktop;
} // namespace velmo::platform
namespace velmo::runtime {
class Scheduler;
}
namespace velmo::shell {
class NudgeNotifier;
}

namespace velmo::windows {

struct OnboardingPreview;

// What the helper screen needs of the app.
struct HelperScreenServices {
    runtime::Scheduler& scheduler;
    helperclient::HelperManager& helper;
    core::OnboardingFlowState& flow;
    OnboardingPreview& preview;
    shell::NudgeNotifier& nudges;
    platform::Announcer& announcer;
    platform::Desktop& desktop;
    // The installed app's executable, shown by "Open Applications".
    std::string appExecutable;
    // Whether a file exists (its folder is shown instead when it does not).
    std::function<bool(const std::string&)> fileExists;
};

// The helper screen without its views: it follows the displayed helper status (the real one, or
// the preview's), the approval flag and the app's place, works out what the screen shows,
// announces each new situation once, and carries out the screen's buttons. One model per screen:
// a rebuilt screen starts afresh and announces again. Main thread only.
class HelperScreenModel {
public:
    static constexpr std::chrono::milliseconds kSettlePause{400};

    explicit HelperScreenModel(HelperScreenServices services);
    ~HelperScreenModel();
    HelperScreenModel(const HelperScreenModel&) = delete;
    HelperScreenModel& operator=(const HelperScreenModel&) = delete;

    const HelperScreenContent& content() const { return content_; }
    // The status the screen shows: the preview's pick while the preview is on, else the real one.
    helperclient::InstallStatus displayedStatus() const;
    bool isInstalling() const { return isInstalling_; }
    const std::string& lastAnnouncedSentence() const { return lastAnnounced_; }
    bool retired() const { return retired_; }
    // Whether the preview is on (the screen then carries the preview bar), and its choices.
    bool previewOn() const;
    OnboardingPreview& preview() const { return s_.preview; }

    // Called after the content changed; `animated` when the change follows the displayed status
    // (a change of isInstalling alone is not animated).
    void setOnChange(std::function<void(bool animated)> fn) { onChange_ = std::move(fn); }

    // The screen came into view: refreshes the real status and announces the situation.
    void appear();
    // The screen has gone: nothing more is announced or changed, and a running install stops
    // touching the screen.
    void retire();

    void perform(HelperAction action);
    // "Install Helper" and "Try again": registers the helper, then after a pause refreshes and,
    // when the real status awaits approval, asks for it.
    void installHelper();
    // "Open Applications": shows the installed app in the file manager (its folder when the
    // file is not there).
    void openApplicationsFolder();
    // "Open approval again".
    void openApproval();
    // "Continue": asks for notification permission without waiting for the answer, then
    // completes the helper step.
    void finishHelperStep();

private:
    HelperScreenContent computeContent() const;
    // Works out the content again; a change redraws and, once the screen has appeared, announces.
    void recompute();
    void announceIfChanged();
    void notify(bool animated);
    static runtime::Task<> installTask(HelperScreenModel* self, runtime::CancelToken alive);

    HelperScreenServices s_;
    HelperScreenContent content_;
    bool isInstalling_ = false;
    bool appeared_ = false;
    bool retired_ = false;
    std::string lastAnnounced_;
    std::function<void(bool)> onChange_;
    runtime::SubscriptionBag subs_;
    runtime::Lifetime lifetime_;
};

} // namespace velmo::windows
