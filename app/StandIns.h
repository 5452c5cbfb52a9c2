#pragma once

#include "core/CrashReportPresenter.h"
#include "core/OnboardingPresenter.h"

namespace velmo::app {

// Stand-ins for the windows that later work builds: each says in the log what it was asked.

class StandInOnboardingWindow final : public core::OnboardingPresenter {
public:
    bool hasOpenWindow() const override { return false; }
    void bringToFront() override;
    void show() override;
};

class StandInCrashReportWindow final : public core::CrashReportPresenter {
public:
    void showPendingReport() override;
};

} // namespace velmo::app
