#include "windows/onboarding/OnboardingWindowController.h"

#include "windows/common/CompanionWindow.h"
#include "windows/onboarding/HelperScreenView.h"
#include "windows/onboarding/OnboardingDoneView.h"
#include "windows/onboarding/OnboardingPreview.h"

#include <algorithm>

namespace velmo::windows {

OnboardingWindowController::OnboardingWindowController(Dependencies deps)
    : deps_(std::move(deps)) {}

OnboardingWindowController::~OnboardingWindowController() {
    subs_.clear();
    // The screens hold the kit and the services, which go with the controller: no window may
    // wait for a later pass now.
    delete window_;
    for (const auto& w : leaving_) {
        delete w.data();
    }
}

void OnboardingWindowController::show() {
    auto& flow = deps_.flow;
    flow.refreshStep();
    if (flow.isFinished()) {
        close();
        return;
    }
    if (window_ != nullptr) {
        bringToFront();
        return;
    }
    auto* window = new CompanionWindow();
    window_ = window;
    window->setOnClosed([this, window] {
        if (window_ == window) {
            forget();
        }
    });
    showScreen();

    // Subscribed before the window shows: the step's first delivery is its current value, and
    // builds the screen once more on a later pass, before the first screen's own appearance
    // (posted when the window shows) runs; that one then finds itself replaced, so a new window
    // announces its screen once.
    subs_ += flow.step.subscribe([this](const Step& step) {
        if (step == Step::finished) {
            close();
        } else if (window_ != nullptr) {
            showScreen();
        }
    });
    // The preview's pick rebuilds only when it changes: its current value is no change.
    subs_ += deps_.preview.selectedStep.subscribe(
        [this, replay = std::make_shared<bool>(true)](const Step&) {
            if (std::exchange(*replay, false)) {
                return;
            }
            if (deps_.flow.previewForce && window_ != nullptr) {
                showScreen();
            }
        });
    window->present();
}

void OnboardingWindowController::close() {
    CompanionWindow* window = window_;
    forget();
    if (window != nullptr) {
        window->close(); // deleted on a later pass
    }
}

void OnboardingWindowController::bringToFront() {
    if (window_ != nullptr) {
        window_->present();
    }
}

void OnboardingWindowController::forget() {
    subs_.clear();
    leaving_.erase(std::remove_if(leaving_.begin(), leaving_.end(),
                                  [](const QPointer<CompanionWindow>& w) { return w.isNull(); }),
                   leaving_.end());
    if (window_ != nullptr) {
        leaving_.emplace_back(window_);
        window_ = nullptr;
    }
}

void OnboardingWindowController::showScreen() {
    const Step step =
        deps_.flow.previewForce ? deps_.preview.selectedStep.get() : deps_.flow.step.get();
    std::function<void()> defaultAction;
    auto screen = makeScreen(step, defaultAction);
    window_->setContent(std::move(screen), std::move(defaultAction));
}

std::unique_ptr<QWidget>
OnboardingWindowController::makeScreen(Step step, std::function<void()>& defaultAction) {
    switch (step) {
    case Step::helper:
        return std::make_unique<HelperScreenView>(
            deps_.kit, theme_,
            HelperScreenServices{deps_.scheduler, deps_.helper, deps_.flow, deps_.preview,
                                 deps_.nudges, deps_.announcer, deps_.desktop, deps_.appExecutable,
                                 deps_.fileExists});
    case Step::done: {
        auto done =
            std::make_unique<OnboardingDoneView>(deps_.kit, theme_, deps_.scheduler, deps_.flow);
        // Return and Enter start using Velmo. The window drops the action with this screen.
        defaultAction = [view = done.get()] { view->startUsingVelmo(); };
        return done;
    }
    case Step::finished:
        break;
    }
    return std::make_unique<QWidget>();
}

} // namespace velmo::windows
