#include "app/StatusItemController.h"

#include "core/OnboardingFlowState.h"
#include "core/PlatformWords.h"
#include "monitor/RingState.h"
#include "platform/AppearanceSource.h"
#include "runtime/Log.h"

#include <cmath>
#include <fmt/format.h>

namespace velmo::app {

StatusItemController::StatusItemController(Dependencies deps) : deps_(deps) {}

void StatusItemController::setUp(std::function<void(bool)> onActivate,
                                 std::function<std::vector<platform::StatusMenuItem>()> menu) {
    if (!deps_.host.available()) {
        runtime::Log::info(runtime::logcat::app, "no system tray: the status item is not shown");
    }
    deps_.host.setActivationHandler(std::move(onActivate));
    deps_.host.setMenuSource(std::move(menu));
    deps_.host.show();
}

tray::MenuBarTickDial StatusItemController::dial() const {
    const double ring = deps_.ringProgress.get();
    const double calm = deps_.calmIntensity.get();
    tray::MenuBarTickDial d;
    d.progress = calm * kCalmProgress + ring * (1 - calm);
    d.isDark = deps_.appearance.isDark();
    d.calmOverlay = calm;
    d.dimmed = !deps_.onboarding.isFinished();
    return d;
}

void StatusItemController::update() {
    const tray::MenuBarTickDial d = dial();
    QImage oneX = d.render(1.0);
    if (oneX != lastPushed_) {
        deps_.host.setIcon(oneX, d.render(2.0));
        lastPushed_ = std::move(oneX);
        ++pushes_;
    }
    const std::string text =
        accessibilityText(deps_.ringProgress.get(), deps_.onboarding.isFinished());
    if (text != lastToolTip_ && !popoverOpen_) {
        deps_.host.setToolTip(kTitle, text);
        lastToolTip_ = text;
    }
}

void StatusItemController::setPopoverOpen(bool open) {
    popoverOpen_ = open;
    if (!open) {
        update();
    }
}

std::string StatusItemController::accessibilityText(double ringProgress, bool onboardingFinished) {
    if (!onboardingFinished) {
        return "Setup not finished. Tap to return to onboarding.";
    }
    // Halves round away from zero: 0.125 reads as 13 percent.
    const long n = std::lround(ringProgress * 100);
    switch (monitor::ringStateFor(ringProgress)) {
    case monitor::RingState::critical:
        return core::platformText(
            fmt::format("Your Mac is under heavy pressure. {} percent. Tap to polish.", n));
    case monitor::RingState::warming:
        return core::platformText(
            fmt::format("Your Mac is warming up. {} percent under pressure.", n));
    case monitor::RingState::healthy:
        break;
    }
    return core::platformText(
        fmt::format("Your Mac is feeling great. {} percent under pressure.", n));
}

} // namespace velmo::app
