#pragma once

namespace velmo::core {

// The onboarding window as the shell drives it.
class OnboardingPresenter {
public:
    virtual ~OnboardingPresenter() = default;
    // True while the onboarding window is open.
    virtual bool hasOpenWindow() const = 0;
    // Centres the open window, makes it key, raises it and activates the app.
    virtual void bringToFront() = 0;
    // Opens onboarding (or closes it when the step says it is over).
    virtual void show() = 0;
};

} // namespace velmo::core
