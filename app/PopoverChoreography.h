#pragma once

#include "app/PopoverWindow.h"
#include "core/NotificationNames.h"
#include "design/values/Animation.h"
#include "runtime/Scheduler.h"

#include <QSize>
#include <functional>
#include <optional>
#include <string>

namespace velmo::runtime {
class NotificationCenter;
}

namespace velmo::app {

// The popover never simply appears or vanishes: it opens as a 24-point strip and unfurls to the
// size its content asks for, and every close request rolls it back up to the strip before it
// closes. Overlapping close requests share one roll-up. A close the toolkit makes while it counts
// the app inactive first waits to see whether the popover's own focus comes; a hide the toolkit
// makes behind its back ends whatever it was doing, so the next click opens it. Main thread only.
class PopoverChoreography {
public:
    static constexpr int kCollapsedHeight = 24;
    static constexpr QSize kInitialSize{270, 280};
    static constexpr double kUnfurlSeconds = 0.34;
    static constexpr double kResizeSeconds = 0.32;
    static constexpr double kRollUpSeconds = 0.22;
    static constexpr std::chrono::milliseconds kRollUpHold{240};
    // How long a close the toolkit makes while the app is inactive waits for the popover's own
    // focus: longer than the toolkit waits for a focus to come back before it calls the app
    // inactive (100 ms), so a focus already on its way is seen.
    static constexpr std::chrono::milliseconds kFocusWait{200};

    static design::Animation unfurlCurve() {
        return design::Animation::timingCurve(0.22, 0.9, 0.28, 1.06, kUnfurlSeconds);
    }
    static design::Animation resizeCurve() {
        return design::Animation::defaultCurve(kResizeSeconds);
    }
    static design::Animation rollUpCurve() {
        return design::Animation::timingCurve(0.55, 0, 0.78, 0.12, kRollUpSeconds);
    }

    struct Dependencies {
        PopoverWindow& window;
        design::AnimationClock& clock;
        runtime::NotificationCenter& notifications;
        // Before the window shows (fast sampling), after it shows, after it closed (idle).
        std::function<void()> willOpen;
        std::function<void()> didOpen;
        std::function<void()> didClose;
        // One line for the diagnostics log: what a tray click did, what the toolkit did behind
        // the choreography's back.
        std::function<void(const std::string&)> log;
    };

    // What the choreography and the toolkit made of the popover at a given moment.
    struct Seen {
        bool visible = false;
        PopoverWindow::ActivePopup popup = PopoverWindow::ActivePopup::none;
        bool applicationActive = false;
        bool rollingUp = false;
        bool unfurling = false;
    };
    static std::string describe(const Seen& seen);

    explicit PopoverChoreography(Dependencies deps);
    ~PopoverChoreography();
    PopoverChoreography(const PopoverChoreography&) = delete;
    PopoverChoreography& operator=(const PopoverChoreography&) = delete;

    // The tray's click: opens a closed popover, rolls up an open one; a click during the roll-up
    // is absorbed.
    void toggle();
    void open();
    // Every close request: refused for now, it starts the roll-up (or joins the running one).
    void requestClose();
    // "VelmoPopoverSize".
    void onPopoverSize(const core::PopoverSize& size);

    bool isShown() const;
    bool isUnfurling() const { return unfurling_; }
    bool isRollingUp() const { return rollingUp_; }
    Seen seen() const;

private:
    void closeAskedByWindow();
    void focusWaitEnded();
    void hiddenByWindow();
    void closed();
    void log(const std::string& what) const;
    void animateTo(QSize size, const design::Animation& animation);
    void finishRollUp();
    void applySize();

    Dependencies deps_;
    design::AnimatedValue width_;
    design::AnimatedValue height_;
    std::optional<QSize> target_;
    bool unfurling_ = false;
    bool rollingUp_ = false;
    runtime::Cancellable rollUpEnd_;
    runtime::Cancellable focusWait_;
};

} // namespace velmo::app
