/*
 * Sizes the popover through two animated values, width_ and height_, whose change handlers resize
 * the window as they move. target_ holds the size last animated to, so a repeated posted size
 * restarts nothing. open shows the window as a strip, and the content's first posted size unfurls
 * it. requestClose animates back to the strip and closes after kRollUpHold. The window's close and
 * hide handlers feed back in: a close while the app is inactive waits kFocusWait for focus, and a
 * hide without our close resets the state through closed().
 */
#include "app/PopoverChoreography.h"

#include "app/PopoverWindow.h"
#include "runtime/NotificationCenter.h"

#include <algorithm>
#include <cmath>

namespace velmo::app {

PopoverChoreography::PopoverChoreography(Dependencies deps)
    : deps_(std::move(deps)), width_(deps_.clock, kInitialSize.width()),
      height_(deps_.clock, kInitialSize.height()) {
    width_.setOnChange([this] { applySize(); });
    height_.setOnChange([this] { applySize(); });
    deps_.window.setCloseRequestHandler([this] { closeAskedByWindow(); });
    deps_.window.setHiddenHandler([this] { hiddenByWindow(); });
}

PopoverChoreography::~PopoverChoreography() {
    // The window may outlive us.
    deps_.window.setCloseRequestHandler(nullptr);
    deps_.window.setHiddenHandler(nullptr);
}

bool PopoverChoreography::isShown() const {
    return deps_.window.isShown();
}

PopoverChoreography::Seen PopoverChoreography::seen() const {
    return {.visible = isShown(),
            .popup = deps_.window.activePopup(),
            .applicationActive = deps_.window.applicationActive(),
            .rollingUp = rollingUp_,
            .unfurling = unfurling_};
}

std::string PopoverChoreography::describe(const Seen& seen) {
    const auto yesNo = [](bool b) { return b ? "yes" : "no"; };
    const char* popup = "none";
    if (seen.popup == PopoverWindow::ActivePopup::thisWindow) {
        popup = "this";
    } else if (seen.popup == PopoverWindow::ActivePopup::another) {
        popup = "another";
    }
    return std::string("visible=") + yesNo(seen.visible) + " popup=" + popup +
           " app-active=" + yesNo(seen.applicationActive) + " rolling-up=" + yesNo(seen.rollingUp) +
           " unfurling=" + yesNo(seen.unfurling);
}

void PopoverChoreography::log(const std::string& what) const {
    if (deps_.log) {
        deps_.log("popover: " + what);
    }
}

void PopoverChoreography::toggle() {
    // Captured before acting, so the log line shows what the click found rather than what it
    // caused.
    const Seen before = seen();
    if (isShown()) {
        requestClose();
        log(std::string("tray click ") +
            (before.rollingUp ? "absorbed during the roll-up" : "asked it to roll up") + "; saw " +
            describe(before));
        return;
    }
    open();
    log("tray click opened it; saw " + describe(before));
}

void PopoverChoreography::closeAskedByWindow() {
    // A running roll-up will close the window anyway, so the request is dropped.
    if (rollingUp_ || !isShown()) {
        return;
    }
    if (deps_.window.applicationActive()) {
        log("the toolkit asked to close it; saw " + describe(seen()));
        requestClose();
        return;
    }
    // A wait already running absorbs repeated close requests.
    if (focusWait_.pending()) {
        return;
    }
    // The toolkit closes its popups once it counts the app inactive, which it does a moment after
    // the focus left one of our windows: that may have been before this popover opened, with the
    // popover's own focus already on its way.
    log("the toolkit asked to close it while the app is inactive: waiting for its focus; saw " +
        describe(seen()));
    // Kept in focusWait_ so requestClose, closed and a later roll-up can cancel it.
    focusWait_ = deps_.clock.scheduler().after(kFocusWait, [this] { focusWaitEnded(); });
}

void PopoverChoreography::focusWaitEnded() {
    // Rechecked because the popover may have closed or started rolling up during the 200 ms.
    if (rollingUp_ || !isShown()) {
        return;
    }
    if (deps_.window.applicationActive()) {
        log("its focus came: it stays open");
        return;
    }
    log("no focus came: it rolls up");
    requestClose();
}

void PopoverChoreography::hiddenByWindow() {
    // The window went without our close: whatever the choreography was doing has ended with it.
    log("the toolkit hid it without a close of ours; saw " + describe(seen()));
    // Cancelled so a pending finishRollUp cannot close a later showing.
    rollUpEnd_.cancel();
    closed();
}

void PopoverChoreography::open() {
    if (isShown()) {
        return;
    }
    // A roll-up whose window went before its end is over: its end must not close this showing.
    rollUpEnd_.cancel();
    rollingUp_ = false;
    if (deps_.willOpen) {
        deps_.willOpen();
    }
    // The width stays at the current target and only the height collapses; a 270-wide target opens
    // as 270 × 24.
    const QSize collapsed(static_cast<int>(std::lround(width_.target())), kCollapsedHeight);
    height_.set(kCollapsedHeight);
    // Cleared so the first posted size animates even when it equals the size before the close.
    target_.reset();
    unfurling_ = true;
    deps_.window.open(collapsed);
    deps_.notifications.post(core::kVelmoAnimateAppear);
    if (deps_.didOpen) {
        deps_.didOpen();
    }
}

void PopoverChoreography::onPopoverSize(const core::PopoverSize& posted) {
    // A size that is no size at all (NaN, infinite, zero, negative) says nothing to act on.
    const auto usable = [](double v) { return std::isfinite(v) && v > 0; };
    if (!usable(posted.width) || !usable(posted.height) || rollingUp_ || !isShown()) {
        return;
    }
    const QSize limit = deps_.window.maximumSize();
    // For example, a posted 300.4 × 1000 with a limit of 800 × 600 becomes 300 × 600. A limit of 0
    // still allows 1, so the clamp bounds never cross.
    const QSize size(
        std::clamp(static_cast<int>(std::lround(posted.width)), 1, std::max(1, limit.width())),
        std::clamp(static_cast<int>(std::lround(posted.height)), 1, std::max(1, limit.height())));
    if (target_ == size) {
        return;
    }
    // Only the first size after opening unfurls; every later one uses the plain resize curve.
    if (unfurling_) {
        unfurling_ = false;
        animateTo(size, unfurlCurve());
        return;
    }
    animateTo(size, resizeCurve());
}

void PopoverChoreography::requestClose() {
    if (rollingUp_ || !isShown()) {
        return;
    }
    deps_.notifications.post(core::kVelmoAnimateDismiss);
    focusWait_.cancel();
    rollingUp_ = true;
    unfurling_ = false;
    animateTo(QSize(static_cast<int>(std::lround(width_.target())), kCollapsedHeight),
              rollUpCurve());
    // The hold of 240 ms outlasts the 0.22 s roll-up curve, so the window closes after the strip
    // is reached.
    rollUpEnd_ = deps_.clock.scheduler().after(kRollUpHold, [this] { finishRollUp(); });
}

void PopoverChoreography::finishRollUp() {
    deps_.window.close();
    closed();
}

void PopoverChoreography::closed() {
    rollingUp_ = false;
    unfurling_ = false;
    target_.reset();
    focusWait_.cancel();
    if (deps_.didClose) {
        deps_.didClose();
    }
}

void PopoverChoreography::animateTo(QSize size, const design::Animation& animation) {
    target_ = size;
    width_.animate(size.width(), animation);
    height_.animate(size.height(), animation);
}

void PopoverChoreography::applySize() {
    if (!isShown()) {
        return;
    }
    const QSize size(static_cast<int>(std::lround(width_.value())),
                     std::max(1, static_cast<int>(std::lround(height_.value()))));
    // The window is resized only when the rounded size actually changed.
    if (size != deps_.window.size()) {
        deps_.window.resize(size);
    }
}

} // namespace velmo::app
