#pragma once

#include "platform/StatusItemHost.h"
#include "runtime/Published.h"
#include "tray/MenuBarTickDial.h"

#include <string>

namespace velmo::core {
class OnboardingFlowState;
}
namespace velmo::platform {
class AppearanceSource;
}

namespace velmo::app {

// Keeps the tray item's dial and tool tip in step with the ring, the calm and onboarding. The
// dial is drawn on every change but handed to the tray only when its pixels differ from the
// last one handed over: a tray host re-reads the whole icon over D-Bus for each push.
class StatusItemController {
public:
    static constexpr const char* kTitle = "Velmo";
    // The calm shows the dial this full, whatever the pressure.
    static constexpr double kCalmProgress = 0.2;

    struct Dependencies {
        platform::StatusItemHost& host;
        const runtime::Published<double>& ringProgress;
        const runtime::Published<double>& calmIntensity;
        const core::OnboardingFlowState& onboarding;
        platform::AppearanceSource& appearance;
    };

    explicit StatusItemController(Dependencies deps);

    // Shows the item with its click handler and menu; logs once when no tray will show it.
    void setUp(std::function<void(bool controlHeld)> onActivate,
               std::function<std::vector<platform::StatusMenuItem>()> menu);
    // Redraws the dial and the tool tip from the current state.
    void update();
    // While the popover is open the tool tip keeps the text it had: a tray host shows a changed
    // tip again under the pointer, which rests on the item after its click, over the popover's
    // header. The held change goes out as the popover closes.
    void setPopoverOpen(bool open);
    // The menu at once, for a control-click.
    void popUpMenu() { deps_.host.popUpMenu(); }

    // The dial for the current state.
    tray::MenuBarTickDial dial() const;
    // The sentence screen readers and the tool tip give, from the monitor's own ring value.
    static std::string accessibilityText(double ringProgress, bool onboardingFinished);

    int pushCount() const { return pushes_; }

private:
    Dependencies deps_;
    QImage lastPushed_;
    std::string lastToolTip_;
    bool popoverOpen_ = false;
    int pushes_ = 0;
};

} // namespace velmo::app
