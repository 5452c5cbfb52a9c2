#pragma once

#include "core/NotificationNames.h"
#include "design/values/Animation.h"
#include "design/values/Color.h"
#include "popover/CulpritFormatter.h"
#include "popover/PolishAction.h"
#include "popover/PopoverState.h"
#include "runtime/CancelToken.h"
#include "runtime/Subscription.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmo::core {
class SettingsPresenter;
}
namespace velmo::platform {
class RunningAppRegistry;
}

namespace velmo::popover {

// Everything the popover shows and does, without a widget: its own state (PopoverState), every
// value derived from that state and from the services, and one action per control. Views read
// it and call its actions only; they repaint when observe() says something changed, and while
// an animated value moves (observe() is told on each of its frames).
//
// It also keeps the drawn ring in step with the monitor (on real changes only, never during a
// Polish), plays the launch ceremony, posts "VelmoPopoverSize" on every change of the preferred
// height, and answers "VelmoAnimateAppear" and "VelmoAnimateDismiss". Main thread only.
class PopoverModel {
public:
    static constexpr double kWidth = 270;
    static constexpr double kHeightWithCulpritRow = 304;
    static constexpr double kHeightWithLighterLabel = 264;
    static constexpr double kHeightPlain = 240;
    // Added while the approval link shows: its 8-point gap and its 23-point pill.
    static constexpr double kApprovalLinkRoom = 31;
    // The drawn ring follows the monitor with this ease; the launch ceremony fills it with its own.
    static constexpr double kFollowSeconds = 0.6;
    static constexpr double kLaunchCeremonySeconds = 1.6;
    // The monitor is sampled again this long after an app was asked to quit.
    static constexpr std::chrono::milliseconds kRefreshAfterQuit{700};

    // What the links and the gear read.
    static constexpr const char* kApproveHelperText = "Approve Helper";
    static constexpr const char* kSettingsAccessibilityLabel = "Settings";
    static constexpr const char* kSettingsAccessibilityHint = "Open Velmo settings.";

    // The animations the views give what they draw from the state: the culprit row, the
    // popover's own height and its fade in and out. The ring keeps its own (PolishRing).
    static design::Animation confirmQuitSpring() { return design::Animation::spring(0.42, 0.78); }
    static design::Animation closeConfirmation() { return design::Animation::easeOut(0.2); }
    static design::Animation heightChange() { return design::Animation::easeInOut(0.32); }
    // The culprit row, as the names it shows change, and as the question comes and goes (the
    // row's own spring, whatever eased the state).
    static design::Animation culpritNamesChange() { return design::Animation::easeInOut(0.4); }
    static design::Animation culpritRowQuestionChange() {
        return design::Animation::spring(0.42, 0.82);
    }
    static design::Animation phaseChange(PresentationPhase to) {
        return to == PresentationPhase::visible ? design::Animation::easeOut(0.14)
                                                : design::Animation::easeIn(0.12);
    }

    struct Dependencies {
        runtime::Scheduler& scheduler;
        runtime::NotificationCenter& notifications;
        design::AnimationClock& clock;
        PopoverMonitor& monitor;
        helperclient::HelperManager& helper;
        core::AppSettings& settings;
        core::ClearState& clearState;
        platform::RunningAppRegistry& apps;
        shell::AppQuitter& quitter;
        core::SettingsPresenter& settingsWindow;
        // What the Polish action needs besides the above.
        shell::PolishRoutine& routine;
        platform::Haptics& haptics;
        CelebrationPlayer& celebration;
        platform::MemorySource& memory;
    };

    explicit PopoverModel(Dependencies deps);
    ~PopoverModel();
    PopoverModel(const PopoverModel&) = delete;
    PopoverModel& operator=(const PopoverModel&) = delete;

    // Calls `fn` on a later pass after anything the views draw has changed (once per pass, however
    // many changes it held): the state, the monitor's ring and heaviest apps, the helper's status,
    // the calm (only when its 8-bit output moves).
    runtime::Subscription observe(std::function<void()> fn);
    // The height a headline takes beyond its first line, as the view that draws it measures it
    // (nothing while no view measures). The popover grows by it, so whatever lies under a second
    // line keeps its spacing down to the popover's foot.
    runtime::Subscription measureHeadline(std::function<double(const std::string&)> extraHeight);

    const PopoverState& state() const { return state_; }

    // --- Derived values, worked out afresh at each call ---

    // The apps to name under the ring: none while a Polish runs or its sentence shows.
    std::optional<CulpritData> culpritData() const;
    // The row under the ring shows (its plate opaque): there are apps to name, or a quit is being
    // confirmed, which holds the row even when the names go.
    bool showsCulpritRow() const;
    // 270 wide; 304 high with the culprit row (or a quit being confirmed), else 264 with the
    // lighter label, else 240; 31 more while the approval link shows; and the headline's lines
    // past the first, as measured.
    core::PopoverSize preferredPopoverSize() const;
    // The line under the ring: the outcome sentence, "Polishing your computer…", or the ring's
    // state in words.
    std::string headline() const;
    // The helper can be asked for a full polish right now: ring not healthy, helper enabled, no
    // Polish running.
    bool isFullPolishAvailable() const;
    // The pointer rests on a healthy ring: the calm look with its dots.
    bool showsNothingToPolish() const;
    // The outcome asks for approval or reports the helper unreachable: show "Approve Helper".
    bool showsHelperSettingsLink() const;

    // The ring area's colour, which the halo, the aurora and the frame share: the pressure
    // colour of the drawn ring, tinted by the hour and mixed toward teal by the calm.
    design::Color auroraPalette() const;
    // The same pressure colour with the hour's tint, before the calm mixes it. The ring draws
    // its own face and word from the drawn value it is given (ringface::).
    design::Color ringTint() const;
    // The halo behind the popover dims by up to 35 % while the calm holds.
    double haloOpacity() const;
    double calmIntensity() const;

    std::string ringToolTip() const;
    std::string ringAccessibilityLabel() const;
    std::string ringAccessibilityHint() const;
    std::string ringAccessibilityValue() const { return headline(); }
    std::string approveHelperToolTip() const;
    // "29% LIGHTER" and "29 percent lighter" while a percentage is set.
    std::optional<std::string> lighterLabel() const;
    std::optional<std::string> lighterAccessibilityLabel() const;

    // --- Actions ---

    // Every time the popover's content is shown: the appear animation, then the ring set to the
    // monitor (with the launch ceremony the very first time on this account).
    void appear();
    // The ring's tap: starts the Polish action, which refuses what it must.
    void tapRing();
    // The pointer entered or left the ring.
    void setHovered(bool inside);
    // A culprit chip: ask before quitting that app.
    void confirmQuit(const CulpritApp& app);
    void cancelQuitConfirmation();
    // "Quit": asks the app (by its desktop id) to quit, closes the question, and samples the
    // monitor again a moment later so the sentence reflects it.
    void quitConfirmedApp();
    // The gear: settings on their General tab, then the popover rolls up (it holds the pointer
    // and keys until it closes).
    void openSettings();
    // "Approve Helper".
    void approveHelper();

    // The Polish action behind tapRing(), for whoever needs to know whether it is listening.
    const PolishAction& polish() const { return *polish_; }

private:
    void playAppearAnimation();
    void startAmbientAnimations();
    void runLaunchCeremony();
    void followRing(double progress);
    void postPopoverSize();
    void changed();
    void deliver();

    struct Observer {
        std::shared_ptr<bool> alive;
        std::function<void()> fn;
    };

    Dependencies deps_;
    PopoverState state_;
    std::unique_ptr<PolishAction> polish_;
    double lastRing_ = 0;
    double lastCalmStep_ = 0;
    double lastHeight_ = 0;
    bool deliveryPending_ = false;
    std::vector<Observer> observers_;
    std::shared_ptr<bool> measureAlive_;
    std::function<double(const std::string&)> headlineExtra_;
    std::vector<runtime::Cancellable> refreshes_;
    runtime::SubscriptionBag subscriptions_;
    runtime::Lifetime lifetime_;
};

} // namespace velmo::popover
