#pragma once

#include "core/OnboardingFlowState.h"
#include "core/OnboardingPresenter.h"
#include "runtime/Subscription.h"
#include "windows/common/OnboardingTheme.h"

#include <QPointer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace velmo::design {
class Kit;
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

class CompanionWindow;
struct OnboardingPreview;

// The one onboarding window: built on show(), it hosts the screen of the current step (the
// previewed one in the preview), builds a fresh screen whenever the step is assigned, and closes
// once onboarding is finished. The user may close it at any time; the step stays, and the next
// show() opens a new window where onboarding stopped. Main thread only.
class OnboardingWindowController final : public core::OnboardingPresenter {
public:
    struct Dependencies {
        design::Kit& kit;
        runtime::Scheduler& scheduler;
        core::OnboardingFlowState& flow;
        OnboardingPreview& preview;
        helperclient::HelperManager& helper;
        shell::NudgeNotifier& nudges;
        platform::Announcer& announcer;
        platform::Desktop& desktop;
        // The installed app's executable, which "Open Applications" shows.
        std::string appExecutable;
        // Whether a file exists; the real file system when empty.
        std::function<bool(const std::string&)> fileExists;
    };

    explicit OnboardingWindowController(Dependencies deps);
    ~OnboardingWindowController() override;
    OnboardingWindowController(const OnboardingWindowController&) = delete;
    OnboardingWindowController& operator=(const OnboardingWindowController&) = delete;

    // Refreshes the step; closes the window when onboarding is finished, brings an open one
    // forward, or builds and shows a new one.
    void show() override;
    // Closes an open window and forgets it; the step stays.
    void close();
    bool hasOpenWindow() const override { return window_ != nullptr; }
    // Centres the open window, raises it and asks for the focus.
    void bringToFront() override;

    // The open window, null when there is none.
    CompanionWindow* window() const { return window_; }

private:
    using Step = core::OnboardingFlowState::Step;

    // The screen for the step shown: the previewed one in the preview, else the flow's.
    void showScreen();
    std::unique_ptr<QWidget> makeScreen(Step step, std::function<void()>& defaultAction);
    void forget();

    Dependencies deps_;
    OnboardingTheme theme_;
    CompanionWindow* window_ = nullptr;
    // Windows closed or forgotten but not yet deleted: deleted with the controller at the latest.
    std::vector<QPointer<CompanionWindow>> leaving_;
    runtime::SubscriptionBag subs_;
};

} // namespace velmo::windows
