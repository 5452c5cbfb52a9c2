/*
 * Builds the popover's view model. It owns PopoverState and the PolishAction, and subscribes to
 * the monitor's ring and heaviest apps, the helper's status, the calm and the appear and dismiss
 * notifications. Each change goes through changed(), which merges the changes of one pass into a
 * single posted deliver(). deliver() posts a new popover size when the preferred height moved,
 * then calls the live observers. Derived values are worked out from the state and services at each
 * call, and the lifetime token stops queued closures once the model is gone.
 */
#include "popover/PopoverModel.h"

#include "core/AppSettings.h"
#include "core/ClearState.h"
#include "core/PlatformWords.h"
#include "core/SettingsPresenter.h"
#include "core/StateKeys.h"
#include "design/values/VelmoTheme.h"
#include "helperclient/HelperManager.h"
#include "popover/PopoverMonitor.h"
#include "runtime/NotificationCenter.h"
#include "runtime/UserDefaults.h"
#include "shell/AppQuitter.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

namespace velmo::popover {

using design::Animation;
using design::Color;
using design::VelmoTheme;
using monitor::RingState;

namespace {

// Below this the calm leaves the colours as they are.
constexpr double kCalmThreshold = 0.001;

// The calm as its 8-bit output: observers hear of it only when that moves.
double calmStep(double calm) {
    // Example: a calm of 0.5 gives round(127.5) = 128, and 0.501 gives round(127.755) = 128 as
    // well, so that move notifies no one.
    return std::round(std::clamp(calm, 0.0, 1.0) * 255);
}

} // namespace

PopoverModel::PopoverModel(Dependencies deps)
    : deps_(deps), state_(deps.clock),
      polish_(std::make_unique<PolishAction>(
          PolishAction::Dependencies{deps.scheduler, deps.notifications, state_, deps.monitor,
                                     deps.helper, deps.routine, deps.settings, deps.clearState,
                                     deps.haptics, deps.celebration, deps.quitter, deps.memory})) {
    // Every state change takes the same merging path; the destructor clears this handler again.
    state_.setOnChange([this] { changed(); });
    // These baselines are taken before subscribing, so the first published values compare against
    // what is already drawn: an unchanged ring is ignored, the calm notifies only on a new step,
    // and the size is posted only for a new height.
    lastRing_ = deps_.monitor.ringProgress().get();
    lastCalmStep_ = calmStep(deps_.clearState.calmIntensity.get());
    // No measurer exists yet here, so this baseline height has no headline extra.
    lastHeight_ = preferredPopoverSize().height;

    subscriptions_ += deps_.monitor.ringProgress().subscribe([this](double v) { followRing(v); });
    subscriptions_ += deps_.monitor.topMemoryHogs().subscribe([this](const auto&) { changed(); });
    subscriptions_ += deps_.helper.status.subscribe([this](const auto&) { changed(); });
    subscriptions_ += deps_.clearState.calmIntensity.subscribe([this](double calm) {
        if (const double step = calmStep(calm); step != lastCalmStep_) {
            lastCalmStep_ = step;
            changed();
        }
    });
    subscriptions_ += deps_.notifications.observe(
        core::kVelmoAnimateAppear, [this](const std::any&) { playAppearAnimation(); });
    subscriptions_ +=
        deps_.notifications.observe(core::kVelmoAnimateDismiss, [this](const std::any&) {
            // Dismiss only folds the content; unlike appear it posts no size and schedules
            // nothing.
            state_.setPresentationPhase(PresentationPhase::folded);
        });
}

PopoverModel::~PopoverModel() {
    // Queued deliveries and phase changes check this token, so any still waiting do nothing once
    // the model is destroyed.
    lifetime_.cancel();
    // Members are destroyed after this body, polish_ before state_, so clearing the handler keeps
    // a state change made during that teardown from reaching changed().
    state_.setOnChange(nullptr);
}

runtime::Subscription PopoverModel::observe(std::function<void()> fn) {
    // The flag is shared with the returned Subscription; deliver drops this entry once the flag
    // reads false.
    auto alive = std::make_shared<bool>(true);
    observers_.push_back({alive, std::move(fn)});
    return runtime::Subscription(alive);
}

runtime::Subscription
PopoverModel::measureHeadline(std::function<double(const std::string&)> extraHeight) {
    // One measurer at a time: a new call replaces both the flag and the function, and the earlier
    // subscription's flag is no longer consulted.
    measureAlive_ = std::make_shared<bool>(true);
    headlineExtra_ = std::move(extraHeight);
    // Notifies so that the height is measured and, if it moved, posted on the next pass.
    changed();
    return runtime::Subscription(measureAlive_);
}

void PopoverModel::changed() {
    // Changes made while a delivery is queued ride on it; the flag is cleared at the start of
    // deliver, so a change an observer makes during delivery queues another pass.
    if (deliveryPending_) {
        return;
    }
    deliveryPending_ = true;
    deps_.scheduler.post([this, alive = lifetime_.token()] {
        if (!alive.cancelled()) {
            deliver();
        }
    });
}

void PopoverModel::deliver() {
    deliveryPending_ = false;
    // Comparing with the last posted height means VelmoPopoverSize goes out only when the height
    // really moves.
    if (preferredPopoverSize().height != lastHeight_) {
        postPopoverSize();
    }
    std::erase_if(observers_, [](const Observer& o) { return !*o.alive; });
    // An observer may subscribe or drop another meanwhile: call a copy.
    const auto observers = observers_;
    for (const auto& o : observers) {
        if (*o.alive) {
            o.fn();
        }
    }
}

// --- Derived values ---

std::optional<CulpritData> PopoverModel::culpritData() const {
    if (state_.postClearSentence() || state_.isReleasing()) {
        return std::nullopt;
    }
    return CulpritFormatter::culpritData(deps_.monitor.topMemoryHogs().get(),
                                         state_.animatedState(), deps_.apps);
}

bool PopoverModel::showsCulpritRow() const {
    return state_.confirmingQuit() || culpritData();
}

core::PopoverSize PopoverModel::preferredPopoverSize() const {
    // The heights were drawn for a headline of one line, and this platform's words run longer:
    // a second line would push what lies beneath toward the foot, or past it.
    const bool measured = headlineExtra_ && measureAlive_ && *measureAlive_;
    // A negative measurement counts as nothing. Example: no culprit row, a percentage set and the
    // approval link showing give 264 + 31 = 295, plus the measured extra.
    const double extra = measured ? std::max(0.0, headlineExtra_(headline())) : 0;
    if (showsCulpritRow()) {
        return {kWidth, kHeightWithCulpritRow + extra};
    }
    const double base = state_.postClearPercentage() ? kHeightWithLighterLabel : kHeightPlain;
    // Without room for the approval link, it would hang below the popover's edge where no one
    // can click it.
    return {kWidth, extra + (showsHelperSettingsLink() ? base + kApprovalLinkRoom : base)};
}

std::string PopoverModel::headline() const {
    // The outcome sentence outranks everything, then the running Polish, then the ring's state.
    if (const auto& sentence = state_.postClearSentence()) {
        return *sentence;
    }
    if (state_.isReleasing()) {
        return core::platformText("Polishing your Mac…");
    }
    switch (state_.animatedState()) {
    case RingState::healthy:
        // On a healthy ring isFullPolishAvailable is always false, so this sentence shows whenever
        // the pointer rests on the ring.
        if (state_.hovered() && !isFullPolishAvailable()) {
            return "Nothing to polish. Enjoy the calm.";
        }
        return core::platformText("Your Mac feels great.");
    case RingState::warming:
        return core::platformText("Your Mac is starting to fill up.");
    case RingState::critical:
        return core::platformText("Your Mac is full. Time to polish it.");
    }
    return {};
}

bool PopoverModel::isFullPolishAvailable() const {
    return state_.animatedState() != RingState::healthy &&
           deps_.helper.status.get() == helperclient::InstallStatus::enabled() &&
           !state_.isReleasing();
}

bool PopoverModel::showsNothingToPolish() const {
    return state_.hovered() && !isFullPolishAvailable() &&
           state_.animatedState() == RingState::healthy;
}

bool PopoverModel::showsHelperSettingsLink() const {
    const auto& sentence = state_.postClearSentence();
    if (!sentence) {
        return false;
    }
    // The table words whole sentences, so the phrase alone would pass through it unchanged while
    // the sentence did not: look for the sentence's own ending as the table gives it.
    static const std::string approval =
        core::platformText("Approve Velmo in Login Items for a full polish.");
    // The three searches cover the approval phrase as written, its platform wording and the
    // unreachable sentence.
    return sentence->find("Approve Velmo in Login Items") != std::string::npos ||
           sentence->find(approval) != std::string::npos ||
           sentence->find("Couldn't reach the helper") != std::string::npos;
}

Color PopoverModel::ringTint() const {
    // Coloured from the drawn, animated progress rather than the monitor's value, so the tint
    // moves with the ring.
    return VelmoTheme::tinted(VelmoTheme::pressureColor(state_.animatedProgress().value()),
                              deps_.scheduler);
}

Color PopoverModel::auroraPalette() const {
    const Color tinted = ringTint();
    const double calm = calmIntensity();
    // Below 0.001 the tinted colour is returned as it is.
    return calm < kCalmThreshold ? tinted : tinted.mixed(VelmoTheme::teal, calm);
}

double PopoverModel::haloOpacity() const {
    // Calm 0 keeps the halo at 1; full calm dims it to 0.65.
    return 1 - 0.35 * calmIntensity();
}

double PopoverModel::calmIntensity() const {
    return deps_.clearState.calmIntensity.get();
}

std::string PopoverModel::ringToolTip() const {
    if (isFullPolishAvailable()) {
        return core::platformText("Tap to polish your Mac");
    }
    // Reached with an enabled helper only when the ring is healthy or a Polish is running.
    if (deps_.helper.status.get() == helperclient::InstallStatus::enabled()) {
        return core::platformText("Your Mac is feeling great. No polish needed right now.");
    }
    return core::platformText("Background helper isn't ready. Open Settings, then General, then "
                              "Login Items to approve Velmo.");
}

std::string PopoverModel::ringAccessibilityLabel() const {
    return isFullPolishAvailable() ? "Polish" : "Polish (disabled)";
}

std::string PopoverModel::ringAccessibilityHint() const {
    if (isFullPolishAvailable()) {
        return "Frees memory and flushes caches. Takes about three seconds.";
    }
    return core::platformText("Your Mac doesn't need polishing right now.");
}

std::string PopoverModel::approveHelperToolTip() const {
    return core::platformText(
        "Opens System Settings to Login Items so you can approve Velmo's background helper.");
}

std::optional<std::string> PopoverModel::lighterLabel() const {
    if (const auto percent = state_.postClearPercentage()) {
        // Example: a percentage of 29 gives "29% LIGHTER".
        return fmt::format("{}% LIGHTER", *percent);
    }
    return std::nullopt;
}

std::optional<std::string> PopoverModel::lighterAccessibilityLabel() const {
    if (const auto percent = state_.postClearPercentage()) {
        return fmt::format("{} percent lighter", *percent);
    }
    return std::nullopt;
}

// --- Actions ---

void PopoverModel::appear() {
    playAppearAnimation();
    startAmbientAnimations();
}

void PopoverModel::playAppearAnimation() {
    // Folded first, visible a pass later: the folded look is drawn once, so the content fades in.
    state_.setPresentationPhase(PresentationPhase::folded);
    deps_.scheduler.post([this, alive = lifetime_.token()] {
        if (!alive.cancelled()) {
            state_.setPresentationPhase(PresentationPhase::visible);
        }
    });
    // Posted at once, and lastHeight_ updated, so the next delivery does not post the same height
    // again.
    postPopoverSize();
}

void PopoverModel::postPopoverSize() {
    const auto size = preferredPopoverSize();
    lastHeight_ = size.height;
    deps_.notifications.post(core::kVelmoPopoverSize, size);
}

void PopoverModel::startAmbientAnimations() {
    // The state snaps to the monitor's band without animation; the progress is set by the ceremony
    // below.
    state_.setAnimatedState(monitor::ringStateFor(deps_.monitor.ringProgress().get()));
    runLaunchCeremony();
}

void PopoverModel::runLaunchCeremony() {
    auto& defaults = deps_.settings.defaults();
    const double ring = deps_.monitor.ringProgress().get();
    // A missing key counts as not yet shown.
    if (defaults.boolValue(core::kHasShownLaunchCeremonyKey).value_or(false)) {
        state_.animatedProgress().set(ring);
        return;
    }
    // Written before the fill starts: a popover closed halfway never plays it again.
    defaults.set(core::kHasShownLaunchCeremonyKey, true);
    // The ring starts empty and fills to the monitor's value over 1.6 s.
    state_.animatedProgress().set(0);
    state_.animatedProgress().animate(ring, Animation::easeOut(kLaunchCeremonySeconds));
}

// Published values announce every assignment, equal or not: only a real change moves the ring.
void PopoverModel::followRing(double progress) {
    // lastRing_ follows the monitor even during a Polish, so after the run the next change is
    // measured from the latest value, not from one taken before the run.
    const double previous = lastRing_;
    lastRing_ = progress;
    if (progress == previous) {
        return;
    }
    // During a Polish the drawn ring is left to the action; observers are still told.
    if (!state_.isReleasing()) {
        state_.animatedProgress().animate(progress, Animation::easeInOut(kFollowSeconds));
        // The state animates only when the new value falls in a different band from the previous
        // one.
        if (const auto s = monitor::ringStateFor(progress); s != monitor::ringStateFor(previous)) {
            state_.setAnimatedState(s, Animation::easeInOut(kFollowSeconds));
        }
    }
    changed();
}

void PopoverModel::tapRing() {
    polish_->handleTap();
}

void PopoverModel::setHovered(bool inside) {
    state_.setHovered(inside);
}

void PopoverModel::confirmQuit(const CulpritApp& app) {
    state_.setConfirmingQuit(app, confirmQuitSpring());
}

void PopoverModel::cancelQuitConfirmation() {
    state_.setConfirmingQuit(std::nullopt, closeConfirmation());
}

void PopoverModel::quitConfirmedApp() {
    const auto app = state_.confirmingQuit();
    if (!app) {
        return;
    }
    deps_.quitter.quitApplication(app->desktopId);
    state_.setConfirmingQuit(std::nullopt, closeConfirmation());
    // Finished timers are dropped first, so the list holds only pending ones; each quit adds its
    // own, and two quick quits each sample again.
    std::erase_if(refreshes_, [](const runtime::Cancellable& c) { return !c.pending(); });
    refreshes_.push_back(
        deps_.scheduler.after(kRefreshAfterQuit, [this] { deps_.monitor.refresh(); }));
}

void PopoverModel::openSettings() {
    deps_.settingsWindow.show(core::VelmoSettingsTab::general);
    // The settings window is shown before the popover is asked to close.
    deps_.notifications.post(core::kVelmoClosePopover);
}

void PopoverModel::approveHelper() {
    deps_.helper.openApproval(helperclient::HelperManager::ApprovalCause::userAction);
}

} // namespace velmo::popover
